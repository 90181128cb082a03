#include "cli/cli_app.h"

#include "cli/cli_command.h"
#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/cli_source.h"
#include "cli/help_document.h"
#include "cli/json_result.h"
#include "update/server_settings.h"
#include "update/signature_policy.h"

#include <algorithm>
#include <cstring>

namespace verimant::cli {

namespace {

QString optionSynopsis(const CliOptionSpec& entry) {
    return QStringLiteral("--") + entry.name +
           (entry.valueName.isEmpty() ? QString() : QLatin1Char(' ') + entry.valueName);
}

// "[--port N] [--yes]": every option but --help, which the usage line does not need.
QString usageOptions() {
    QStringList parts;
    for (const CliOptionSpec& entry : cliOptionTable()) {
        if (entry.name != QLatin1String("help")) {
            parts << QLatin1Char('[') + optionSynopsis(entry) + QLatin1Char(']');
        }
    }
    return parts.join(QLatin1Char(' '));
}

// "-y, --yes" or "    --port N": the short form first, where there is one, and the long forms
// aligned, as readers and the manual-page generator expect.
QString helpSynopsis(const CliOptionSpec& entry) {
    const QString shortForm = entry.shortName.isEmpty()
                                  ? QStringLiteral("    ")
                                  : QStringLiteral("-%1, ").arg(entry.shortName);
    return shortForm + optionSynopsis(entry);
}

void printOptions(std::FILE* out) {
    qsizetype width = 0;
    for (const CliOptionSpec& entry : cliOptionTable()) {
        width = std::max(width, helpSynopsis(entry).size());
    }
    for (const CliOptionSpec& entry : cliOptionTable()) {
        std::fprintf(out, "  %-*s %s\n", int(width + 2), helpSynopsis(entry).toUtf8().constData(),
                     entry.description.toUtf8().constData());
    }
}

// The variables a user may set; the manual page says more of each.
void printEnvironment(std::FILE* out) {
    static const char* const kVariables[][2] = {
        {"VERIMANT_PORTS_DIR", "a folder whose COM<n> links replace the system's serial ports"},
        {"VERIMANT_UPDATE_SERVER",
         "the update server: ftp://ACCOUNT:PASSWORD@HOST:PORT, ftpes://... or https://..."},
        {"VERIMANT_UPDATE_SOURCE", "a folder laid out like the server, read instead of it"},
        {"VERIMANT_TRUSTED_KEYS", "public keys trusted besides the built-in ones (base64, commas)"},
        {"VERIMANT_CA_FILE", "a PEM file of the authority that vouches for the server"},
        {"VERIMANT_REPORT_URL", "where reports go when the server is https://"},
        {"https_proxy, ftp_proxy, all_proxy, no_proxy", "proxies, read as curl reads them"},
        {"XDG_RUNTIME_DIR, TMPDIR", "where the private temporary folder is made"},
        {"XDG_DATA_HOME", "trust memory, run history and report outbox (~/.local/share)"},
        {"XDG_CACHE_HOME", "the copy of the last configuration fetched (~/.cache)"},
        {"SOURCE_DATE_EPOCH", "sign-config: the signing time, for a reproducible signature"},
    };
    std::fprintf(out, "\nEnvironment:\n");
    constexpr int kNameWidth = 24;
    for (const auto& variable : kVariables) {
        // As with the commands: a name wider than its column gets its text on the next line.
        if (std::strlen(variable[0]) > size_t(kNameWidth)) {
            std::fprintf(out, "  %s\n  %-*s %s\n", variable[0], kNameWidth, "", variable[1]);
        } else {
            std::fprintf(out, "  %-*s %s\n", kNameWidth, variable[0], variable[1]);
        }
    }
}

void printHelp(std::FILE* out) {
    std::fprintf(out,
                 "verimant-cli: service command line for the Verimant instrument.\n\n"
                 "Usage: verimant-cli COMMAND [ARGUMENTS] %s\n\n"
                 "Commands:\n",
                 usageOptions().toUtf8().constData());
    for (const CliCommand& command : cliCommands()) {
        const QString synopsis =
            command.name + QLatin1Char(' ') + command.usage +
            (command.needsInstrument ? QStringLiteral(" --port N") : QString());
        // A synopsis wider than its column gets its summary on the next line: run on after one
        // blank, the two would read as one, to people and to the manual-page generator alike.
        const QByteArray text = synopsis.simplified().toUtf8();
        const char* gap = text.size() > 40 ? "\n                                           " : " ";
        std::fprintf(out, "  %-40s%s%s\n", text.constData(), gap,
                     command.summary.toUtf8().constData());
    }
    std::fprintf(out, "\nOptions:\n");
    printOptions(out);
    std::fprintf(out,
                 "\nThe activity log goes to standard output as it is written. Messages go to\n"
                 "standard error as one line starting with 'Error: ', 'Warning: ' or\n"
                 "'Information: '; questions as 'Question: ' lines, and the progress of long\n"
                 "writes there too. Exit code 0 on success, 1 on a failure the tool reports,\n"
                 "2 on bad usage. With --json, standard output is one JSON document and\n"
                 "everything else goes to standard error.\n");
    printEnvironment(out);
}

// A script that asked for --json gets its document even when the command line was wrong. The
// option is looked for by hand when the line could not be parsed at all; "--json=1" is such a
// line, and whoever wrote it still reads standard output as a document.
bool jsonAsked(const QStringList& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const QString& argument) {
        return argument == QLatin1String("--json") ||
               argument.startsWith(QStringLiteral("--json="));
    });
}

void printUsageDocument(std::FILE* out, const QStringList& arguments, const QString& command,
                        const QString& problem) {
    if (jsonAsked(arguments)) {
        JsonResult json;
        json.noteMessage(QStringLiteral("error"), problem);
        const QByteArray document = json.document(command, kExitUsage);
        std::fwrite(document.constData(), 1, size_t(document.size()), out);
    }
}

int usageError(std::FILE* out, std::FILE* err, const QStringList& arguments, const QString& command,
               const QString& problem) {
    std::fprintf(err, "verimant-cli: %s\nTry 'verimant-cli --help'.\n",
                 problem.toUtf8().constData());
    printUsageDocument(out, arguments, command, problem);
    return kExitUsage;
}

const CliCommand* findCommand(const QString& name) {
    for (const CliCommand& command : cliCommands()) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

// The command of a line the parser could not take, for its error document: the first word that
// names one. A value that happens to spell a command name is a rare, harmless mistake here.
QString commandNamedIn(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        if (findCommand(argument) != nullptr) {
            return argument;
        }
    }
    return {};
}

// An option the command would ignore is refused: the operator who gave it expected an effect.
QString unusedOption(const CliCommand& command, const CliOptions& options) {
    QStringList given = options.given.keys();
    given.sort();
    for (const QString& name : given) {
        if (!command.options.contains(name) && !commonOptionNames().contains(name)) {
            return QStringLiteral("%1 does not use --%2").arg(command.name, name);
        }
    }
    return {};
}

QString checkArguments(const CliCommand& command, const CliOptions& options) {
    if (const QString unused = unusedOption(command, options); !unused.isEmpty()) {
        return unused;
    }
    const int count = int(options.arguments.size());
    if (count < command.minArguments || count > command.maxArguments) {
        return QStringLiteral("usage: verimant-cli %1 %2").arg(command.name, command.usage);
    }
    if (command.checkArguments != nullptr) {
        const QString problem = command.checkArguments(options.arguments);
        if (!problem.isEmpty()) {
            return problem;
        }
    }
    if (options.isSet(QStringLiteral("all"))) {
        if (command.name != QLatin1String("upgrade") || options.port >= 0) {
            return QStringLiteral("--all is for 'upgrade', instead of --port");
        }
        return {};
    }
    if (command.needsInstrument && options.port < 0) {
        return QStringLiteral("'%1' needs --port N").arg(command.name);
    }
    return {};
}

// The commands that read an update set, from the server or a folder.
bool readsUpdateSet(const CliOptions& options) {
    static const QStringList kCommands{QStringLiteral("fetch"),   QStringLiteral("config"),
                                       QStringLiteral("lookup"),  QStringLiteral("mirror"),
                                       QStringLiteral("upgrade"), QStringLiteral("check")};
    return kCommands.contains(options.command) ||
           (options.command == QLatin1String("info") && options.isSet(QStringLiteral("model")));
}

// Whether the command talks to the update server: fetch and mirror always, reports --send, and
// the update-set readers unless a folder (--source, VERIMANT_UPDATE_SOURCE) stands in for it.
bool reachesServer(const CliOptions& options) {
    if (options.command == QLatin1String("fetch") || options.command == QLatin1String("mirror")) {
        return true;
    }
    if (options.command == QLatin1String("reports")) {
        return options.isSet(QStringLiteral("send"));
    }
    return readsUpdateSet(options) && sourceFolderOption(options).isEmpty();
}

// An unusable VERIMANT_UPDATE_SERVER is found before a port is opened or an instrument read.
QString serverAddressProblem(const CliOptions& options) {
    return reachesServer(options) ? updateServerSettings().problem : QString();
}

// A policy file that cannot be trusted or understood stops every update command before it opens
// anything: the operator who wrote it meant something, and guessing could only relax it.
bool policyAllowsUpdates(CliRun& run) {
    const SignaturePolicy policy = loadSignaturePolicy();
    if (policy.usable()) {
        return true;
    }
    run.dialogs().showError(policy.problem +
                            QStringLiteral("; no update command runs until the policy "
                                           "file is mended ('verimant-cli policy' checks it)"));
    return false;
}

}  // namespace

int runCli(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    QString problem;
    const std::optional<CliOptions> options = parseCliOptions(arguments, problem);
    if (!options) {
        return usageError(out, err, arguments, commandNamedIn(arguments), problem);
    }
    if (options->help && options->isSet(QStringLiteral("json"))) {
        const QByteArray document = helpDocument(options->command);
        std::fwrite(document.constData(), 1, size_t(document.size()), out);
        return kExitSuccess;
    }
    if (options->help || options->command.isEmpty()) {
        printHelp(options->help ? out : err);
        if (!options->help) {
            printUsageDocument(out, arguments, QString(), QStringLiteral("no command given"));
        }
        return options->help ? kExitSuccess : kExitUsage;
    }
    const CliCommand* command = findCommand(options->command);
    if (command == nullptr) {
        return usageError(out, err, arguments, options->command,
                          QStringLiteral("unknown command '%1'").arg(options->command));
    }
    problem = checkArguments(*command, *options);
    if (problem.isEmpty()) {
        problem = serverAddressProblem(*options);
    }
    if (!problem.isEmpty()) {
        return usageError(out, err, arguments, options->command, problem);
    }
    CliRun run(*options, out, err);
    const bool refused = readsUpdateSet(*options) && !policyAllowsUpdates(run);
    const bool connects = command->needsInstrument && !options->isSet(QStringLiteral("all"));
    const int exitCode = refused || (connects && !run.connect(options->port))
                             ? kExitFailure
                             : command->run(run, options->arguments);
    run.printJson(command->name, exitCode);
    return exitCode;
}

}  // namespace verimant::cli
