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

} // namespace

int main(int argc, char *argv[])
{
    // Before the application, so that --help and --version need no display.
    QCoreApplication::setApplicationName(QStringLiteral("Cestomer"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CESTOMER_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Finds the shortest route across a map."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A map file to load at start."),
                                 QStringLiteral("[FILE]"));
    parser.process(argumentsOf(argc, argv));
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        std::fprintf(stderr, "Cestomer: one map file at most\nTry 'Cestomer --help' for more.\n");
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
