#include "main.h"
#include "platform/application.h"
#include "platform/file_names.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

enum : int { UsageError = 2 };

// Qt's own options (QGuiApplication's, X11's, QApplication's) are for Qt, not
// for the program: the command line read here leaves them out.
struct QtOption {
    // Without dashes: argumentsOf strips one or two before it compares.
    const char *name;
    // The value may be the next argument or follow a '=' in the same one.
    bool takesValue;
};
constexpr QtOption QtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"session", true},
    {"display", true},
    {"geometry", true},
    {"title", true},
    {"icon", true},
    {"name", true},
    {"visual", true},
    {"ncols", true},
    {"style", true},
    {"stylesheet", true},
    {"reverse", false},
    {"cmap", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
    {"widgetcount", false},
    {"testability", false},
};

// The command line from argv without Qt's options: it is read before the
// application object exists, which then takes those options itself.
QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        const QString argument = FileNameFromBytes(QByteArray(argv[i]));
        // From "--" on, everything is copied unread, the "--" included, so a file called "-style"
        // can still be given after it.
        if (i > 0 && argument == QStringLiteral("--")) {
            for (; i < argc; ++i)
                arguments << FileNameFromBytes(QByteArray(argv[i]));
            break;
        }
        // Stays empty for a plain argument and for a lone "-", which are therefore kept.
        const QString name = argument.startsWith(QStringLiteral("--")) ? argument.mid(2)
                             : argument.startsWith(u'-')               ? argument.mid(1)
                                                                       : QString();
        // The '=' is part of the prefix, so "-style=fusion" matches "style" but "-styles" does
        // not. A flag written with a value, as "-sync=1", matches nothing and is left to the
        // parser.
        const auto qt = std::find_if(
            std::begin(QtOptions), std::end(QtOptions), [&name](const QtOption &option) {
                return name == QLatin1String(option.name) ||
                       (option.takesValue && name.startsWith(QLatin1String(option.name) + u'='));
            });
        if (i == 0 || name.isEmpty() || qt == std::end(QtOptions)) {
            arguments << argument;
            continue;
        }
        // In "-style fusion map.txt" this skips "fusion", which would otherwise count as a map
        // file. If the option comes last, the loop simply ends.
        if (qt->takesValue && !name.contains(u'='))
            ++i;
    }
    return arguments;
}

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

int main(int argc, char *argv[])
{
    // Read before the application is made, so that --help and --version need
    // no display; the parser's own help would then not know the program.
    const QString program = QStringLiteral("Cestomer");
    QCoreApplication::setApplicationName(program);
    // The remembered maps live under the user's config folder, in
    // Cestomer/Cestomer.conf.
    if (QCoreApplication::organizationName().isEmpty())
        QCoreApplication::setOrganizationName(program);
    QCoreApplication::setApplicationVersion(QStringLiteral(CESTOMER_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Finds the shortest route across a map."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A map file to load at start."),
                                 QStringLiteral("[FILE]"));
    const bool parsed = parser.parse(argumentsOf(argc, argv));
    const QString tryHelp = QStringLiteral("Try '%1 --help' for more.\n").arg(program);
    if (!parsed) {
        print(stderr, program + QStringLiteral(": ") + parser.errorText() + u'\n' + tryHelp);
        return UsageError;
    }
    if (parser.isSet(help)) {
        print(stdout, parser.helpText().replace(QStringLiteral("<executable_name>"), program));
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, program + u' ' + QCoreApplication::applicationVersion() + u'\n');
        return 0;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        print(stderr, program + QStringLiteral(": one map file at most\n") + tryHelp);
        return UsageError;
    }

    TApplication application(argc, argv);
    // Docks and task bars match the window to its menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("cz.cestomer.Cestomer"));
    Application->Initialize();
    UseProgramTexts();
    Application->CreateForm(frmMain);
    if (!files.isEmpty())
        frmMain->LoadAtStart(files.front());
    Application->Run();
    return 0;
}
