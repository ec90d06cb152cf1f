#include "main.h"
#include "platform/application.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>

namespace {

enum : int { UsageError = 2 };

// The command line from argv, as the application object keeps only argv[0].
QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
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
    Application->Initialize();
    Application->CreateForm(frmMain);
    if (!files.isEmpty())
        frmMain->LoadAtStart(files.front());
    Application->Run();
    return 0;
}
