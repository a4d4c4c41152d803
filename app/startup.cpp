// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "startup.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QIcon>

#include <cstring>

// The arguments are compared in order, and the first match decides: "--version -h" asks for the
// version. The comparison is exact, so "-H" and "--help=x" match nothing. Only the C strings are
// looked at, which lets main() ask before any Qt application object exists.
EarlyRequest earlyRequest(int argc, char **argv)
{
    // Starts at 1 to pass over the program name; with argc 0 or 1 the loop does not run.
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // strcmp() must not be given a null pointer, so such an entry is skipped and the search
        // goes on.
        if (!arg)
            continue;
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0)
            return EarlyRequest::Help;
        if (std::strcmp(arg, "--version") == 0)
            return EarlyRequest::Version;
        if (std::strcmp(arg, "--check") == 0)
            return EarlyRequest::Check;
    }
    // Tells main() to go on with an ordinary start.
    return EarlyRequest::None;
}

// The raw string is printed just as it stands, with its line breaks and leading spaces, so the
// columns are lined up by hand. It ends at the first closing parenthesis followed by a double
// quote, which the text itself must not contain. The caller adds no newline, so the last one
// belongs to the text. The defaults named here are plain words: a default changed in the code,
// such as tesvar.key, has to be changed here too.
QString usageText()
{
    // Plain English: the terminal gets this before any translation could be chosen.
    return QStringLiteral(
        R"(Usage: tesvar [-c FILE | -config FILE] [-e | -j] [-v] [OPTION [VALUE ...]] ...
       tesvar --check [-c FILE | -config FILE] [OPTION ...]
       tesvar -h | --help | --version

A node on the Velm message bus: keeps a row of channel buttons in step with a
selector node.

Options:
  -c FILE        read FILE instead of config.cfg in the working directory
  -config FILE   the same; wins over -c
  -e             English (no Japanese translation), unless -j is also given
  -j             Japanese; wins over -e
  -v             print the client's log and received lines on the terminal
                 (standard error)
  --read-only    a station that shows the channel and never switches it
  --check        read the configuration as start-up does (files, probe, host
                 file), open no window and no connection, and report: the files
                 read or skipped, each key tesvar uses with its value and where
                 it came from, the channels, the key file, keys tesvar does not
                 read and warnings; exit 0 with nothing to report, 1 with
                 warnings, 2 when the configuration file cannot be read
  -h, --help     print this help and exit
  --version      print the version and exit
Every option is also stored as a configuration entry under its own name: the
argument after it is its value, the arguments up to the next option its rest.

Configuration file: FILE of -c or -config; else config.cfg in the working
directory; else config.cfg in $XDG_CONFIG_HOME/tesvar (~/.config/tesvar), and
tesvar then works in that directory; else defaults.

Keys tesvar reads (case-insensitive):
  VELM_IP         Velm server host (default localhost)
  VELM_PORT       Velm server port (default 6057)
  NAME_ON_VELM    this node's name on the bus (default tesvar)
  KEY_ON_VELM     key file, one key per line, relative to the working directory
                  (default tesvar.key)
  Selector        node name of the selector (default chSelector)
  CH              one channel: CH label name column row (repeatable)
  lang            English for the English texts (default Japanese)
  VELM_RECONNECT  seconds before the first automatic reconnection, doubling up
                  to 60 s; absent, 0 or not a number: off
  VALUE_CHECK     seconds between two asks of the selector's value while
                  connected and idle (default 10; 0: only when connecting)
  VELM_ENCODING   Latin-1 writes lines as Latin-1 for old peers (default UTF-8)
  READ_ONLY       1: as --read-only (default 0; the Lock action, Ctrl+L, locks
                  an ordinary window and unlocks it again)
  CONFIRM_SWITCH  all, or channel values, that ask before the switch to them;
                  after the word from, values that ask before the switch away
  JOURNAL         0: no journal (default 1: every value learned and every
                  click, in $XDG_STATE_HOME/tesvar/NODE.jsonl, 1 MiB and three
                  older files; Ctrl+H shows it)
  NOTIFY          0: no desktop notifications (default 1)
  VELM_TLS        1: TLS to the server, its certificate always verified (default
                  0: plain TCP)
  VELM_TLS_CA     PEM file of the authorities to trust (default: the system's)
  VELM_TLS_CERT   a client certificate, for servers that demand one
  VELM_TLS_KEY    its unencrypted private key, your own file (mode 0600)
  VELM_TLS_NAME   the name the server's certificate must carry (default VELM_IP)
  VELM_TLS_PIN    SHA-256 fingerprints of accepted server certificates,
                  comma-separated; with a pin the chain need not verify
  INCLUDE FILE    reads FILE at this point

A key close to one of these (VELM_RECONECT), a value tesvar cannot use and an
option it does not know are named on the debug output and in the window, with
the file and line. A configuration, INCLUDE, host or key file that another
user (not root) owns in a directory others can write is not read, nor a key
file that others can write.
)");
}

// TESVAR_VERSION must be a macro that expands to a string literal, because the two literals are
// joined while compiling: with "1.2" the result is "tesvar 1.2". A number without quotes would not
// compile. The text has no newline; main() adds it when printing.
QString versionText() { return QStringLiteral("tesvar " TESVAR_VERSION); }

// Called by main() before it creates either application object, which works because the desktop
// file name is set through a static function. It must also come before the configuration look-up,
// since the configuration directory depends on the application name. The --check request calls it
// too, so that it looks in the same directory as an ordinary start.
void setApplicationIdentity()
{
    setConfigIdentity();
    // What a Wayland compositor is told as the window's application: it finds tesvar.desktop,
    // shows its icon and groups the windows by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("tesvar"));
}

// The path starts with a colon, so it names a resource compiled into the program and not a file on
// disk. Changing the resource's prefix or name means changing it here as well: QIcon reports no
// error for a path it cannot find and simply draws nothing. Call it once the QApplication exists,
// as main() does, because drawing an icon needs the GUI application.
QIcon applicationIcon()
{
    // The scalable drawing, sharp at any scale factor; it is also what the desktop file names.
    return QIcon(QStringLiteral(":/tesvar/tesvar.svg"));
}
