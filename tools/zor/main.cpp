// zor: the stand-in host as a command.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/zor/load_signals.h"
#include "tools/zor/zor_commands.h"
#include "tools/zor/zor_emulation.h"
#include "tools/zor/zor_session.h"

namespace {

// The text --help prints to standard output; run_command answers --help, -h and help with it and
// exit EXIT_OK.
const char k_usage[] =
    "usage: zor [--trace | --trace-file FILE] [--emulate sqlserver|netezza|synapse] <command> [arguments]\n"
    "\n"
    "options:\n"
    "  --trace                   write the ODBC call trace of the command to standard error\n"
    "  --trace-file FILE         write it to FILE instead (the file is replaced)\n"
    "  --emulate sqlserver       the data source answers as a SQL Server would (a PostgreSQL source)\n"
    "  --emulate netezza         the data source answers as a Netezza would (a PostgreSQL source;\n"
    "                            write with BULKLOAD=YES loads through an external table)\n"
    "  --emulate synapse         it answers as Azure Synapse; BULKLOAD=YES loads through the storage\n"
    "                            stand-in ($ZOR_ADLS_ROOT, else $HOME/.zor/adls) and COPY INTO into the\n"
    "                            PostgreSQL data source $ZOR_SYNAPSE_DSN ($ZOR_SYNAPSE_UID, $ZOR_SYNAPSE_PWD);\n"
    "                            the sign-in tenant is $AZURETENANTID (else standin-tenant);\n"
    "                            any data source other than PostgreSQL answers as itself\n"
    "\n"
    "commands:\n"
    "  --version                 image information of the engine's modules\n"
    "  sources                   the ODBC data sources that can be seen\n"
    "  options 'LIBNAME options' ['data-set options']\n"
    "                            parse and validate options through the engine driver\n"
    "  options --list            every option with its default and what it does\n"
    "  connect [--info] 'LIBNAME options'\n"
    "                            connect a library, show its data source, disconnect\n"
    "  read 'LIBNAME options' TABLE ['data-set options'] [--csv] [--obs N] [--stats]\n"
    "       [--where 'host expression'] [--threads N] [--keys FILE.csv]\n"
    "                            read a table and print its columns and rows\n"
    "  update 'LIBNAME options' TABLE --key COLUMN FILE.csv [--delimiter CHAR]\n"
    "                            update the rows whose key matches a CSV row\n"
    "  delete 'LIBNAME options' TABLE --where 'host expression'\n"
    "                            delete the matching rows\n"
    "  describe 'LIBNAME options' TABLE ['data-set options']\n"
    "                            describe the columns of a table\n"
    "  sql [--set NAME=VALUE ...] 'LIBNAME options' 'statement' [--csv] [--obs N]\n"
    "                            pass a statement through to the data source (a CALL\n"
    "                            takes :NAME macro variables and prints its outputs)\n"
    "  tables 'LIBNAME options' [PATTERN] [--csv]\n"
    "                            list the tables of a library (name, type, remarks)\n"
    "  write [--bulk-copy] 'LIBNAME options' TABLE FILE.csv ['data-set options'] [--replace]\n"
    "        [--keep-partial] [--delimiter CHAR] [--no-header] [--pad-short-rows]\n"
    "                            create a table from a CSV file and insert its rows\n"
    "  copy [--bulk-copy] 'LIBNAME options' TABLE 'LIBNAME options' TABLE ['data-set options'] [--replace]\n"
    "       [--keep-partial]\n"
    "                            copy a table from one library to another\n"
    "  signin CODE               confirm the device code a storage sign-in printed\n"
    "  --help                    this text (each command also answers --help)\n"
    "\n"
    "Modules are looked up in ZOR_MODULE_PATH, else beside this program. When the LIBNAME\n"
    "options give no PWD, the password is the first line of the file that the LIBNAME option\n"
    "PWDFILE=FILE names (zor's own option, one per library, so a copy between two data\n"
    "sources needs no password on the command line), else of the file $ZOR_PASSWORD_FILE,\n"
    "else $ZOR_PASSWORD. A password file must be your own, readable by you alone (chmod 600).\n";

// Declared here because main calls it and it is defined after main, in a second unnamed namespace.
int run_command(const std::string& command, const std::vector<std::string>& args);

// The trace shows statements and their values: a file it creates is the
// user's alone, and one of the user's own that others could read becomes so.
std::FILE* open_trace_file(const char* path) {
    // O_TRUNC empties a file that exists, O_CLOEXEC keeps the descriptor from programs zor starts,
    // and mode 0600 applies only when the file is created.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    struct stat st {};
    // An existing regular file owned by the effective user loses every group and other bit and
    // keeps the owner's; a file owned by someone else, or one that is not regular, is left as it
    // is.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) != 0)
        (void)fchmod(fd, st.st_mode & 0700);
    std::FILE* file = fdopen(fd, "w");
    // When fdopen fails the descriptor is closed, and errno is restored afterwards so the caller's
    // strerror reports fdopen's reason, not close's.
    if (!file) {
        const int saved = errno;
        close(fd);
        errno = saved;
    }
    return file;
}

// A wrong command line before the command: the fault and the hint to --help.
int usage_fault(const std::string& why) {
    // Returns EXIT_USAGE, which tells a wrong command line apart from a command that failed
    // (EXIT_FAILED).
    std::fprintf(stderr, "zor: %s\nTry 'zor --help' for the usage.\n", why.c_str());
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    // Wide ODBC calls and diagnostics are converted on the process locale.
    std::setlocale(LC_ALL, "");
    // A closed pipe shows as a failed write, which zor_output_end answers.
    std::signal(SIGPIPE, SIG_IGN);
    // Runs before anything is printed; zor_output_end at the end of main then gets the command's
    // exit code and may change it.
    zor_output_start();
    if (argc < 2) return usage_fault("a command is needed");
    // The trace options come before the command.
    int next = 1;
    std::FILE* trace_file = nullptr;
    // Consumes the global options until the first argument that is none of them; that argument is
    // the command, even an unknown one such as "--foo", which run_command then reports as an
    // unknown option.
    for (; next < argc; ++next) {
        const std::string option = argv[next];
        if (option == "--trace") {
            // A --trace-file already given wins over a later --trace, while a --trace-file after
            // --trace moves the trace to the file.
            if (!trace_file) zor_trace_to(stderr);
        } else if (option == "--trace-file") {
            if (next + 1 >= argc) return usage_fault("--trace-file needs a file name");
            const char* path = argv[++next];
            // With --trace-file repeated, the earlier file is closed, and the last path given
            // receives the trace.
            if (trace_file) std::fclose(trace_file);
            trace_file = open_trace_file(path);
            // A trace file that cannot be opened is a failure of the run, not of the command line,
            // so it answers EXIT_FAILED.
            if (!trace_file) {
                std::fprintf(stderr, "zor: cannot write the trace file '%s': %s\n", path, std::strerror(errno));
                return EXIT_FAILED;
            }
            zor_trace_to(trace_file);
        } else if (option == "--emulate") {
            // The value must be one zor_emulation_choose accepts; the message quotes the rejected
            // value, or says "nothing" when --emulate is the last argument.
            if (next + 1 >= argc || !zor_emulation_choose(argv[next + 1]))
                return usage_fault(std::string("--emulate takes sqlserver, netezza or synapse, not ") +
                                   (next + 1 < argc ? "'" + std::string(argv[next + 1]) + "'" : "nothing"));
            // Skips the value already given to zor_emulation_choose.
            ++next;
        } else {
            break;
        }
    }
    // Only options were given: the trace file is closed so nothing is left open on the way out.
    if (next >= argc) {
        if (trace_file) std::fclose(trace_file);
        return usage_fault("a command is needed after the options");
    }
    // Everything after the command is passed on unchanged as its arguments.
    int exit_code = run_command(argv[next], std::vector<std::string>(argv + next + 1, argv + argc));
    // A session that ended in a refused commit lost what the command did.
    if (exit_code == EXIT_OK && zor_session_end_failed()) exit_code = EXIT_FAILED;
    // A failed write to standard output can turn a successful exit code into a failure here.
    exit_code = zor_output_end(exit_code);
    // The signal watch is stopped and its thread joined before main returns, after all output has
    // ended.
    load_signals_end();
    // A trace that could not be written out turns EXIT_OK into EXIT_FAILED, but a command that
    // already failed keeps its own exit code.
    if (trace_file && std::fclose(trace_file) != 0) {
        std::fprintf(stderr, "zor: writing the trace file failed: %s\n", std::strerror(errno));
        return exit_code == EXIT_OK ? EXIT_FAILED : exit_code;
    }
    return exit_code;
}

namespace {

int run_command(const std::string& command, const std::vector<std::string>& args) {
    // Help, --version, sources and options are answered before any signal handler is installed, so
    // a signal there acts as the default does.
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(k_usage, stdout);
        return EXIT_OK;
    }
    if (command == "--version") return zor_version(args);
    if (command == "sources") return zor_sources(args);
    if (command == "options") return zor_options(args);
    // Every other name, even an unknown one, first gets the handler whose line says the command
    // changed nothing before it began.
    signals_before_command(command.c_str());
    // These change nothing: a signal ends them at once.
    for (const char* reading : {"connect", "read", "describe", "tables"})
        if (command == reading) signals_while_reading(reading);
    if (command == "connect") return zor_connect(args);
    if (command == "read") return zor_read(args);
    if (command == "describe") return zor_describe(args);
    if (command == "sql") return zor_sql(args);
    if (command == "write") return zor_write(args);
    if (command == "copy") return zor_copy(args);
    if (command == "update") return zor_update(args);
    if (command == "delete") return zor_delete(args);
    if (command == "tables") return zor_tables(args);
    if (command == "signin") return zor_signin(args);
    // "-h" was answered above; any other name starting with "-" is reported as an unknown option,
    // anything else as an unknown command.
    if (command.rfind("-", 0) == 0) return usage_fault("unknown option '" + command + "'");
    return usage_fault("unknown command '" + command + "'");
}

}  // namespace
