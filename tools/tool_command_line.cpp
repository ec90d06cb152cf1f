/*
 * Wraps Qt's command line parser so that file names beginning with a dash can be given as plain
 * arguments. Options, positionals and count limits have to be registered before Parse(), which
 * consults them all. Parse() puts "./" before such names and remembers the originals in
 * dashedNames_, from which Arguments() restores them afterwards. Fail() builds on the program name
 * that Parse() stores, so messages sent before it lack that name.
 */
#include "tool_command_line.h"

#include "platform/file_names.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

namespace {

void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.data(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

ToolCommandLine::ToolCommandLine(const QString &description)
{
    QCoreApplication::setApplicationVersion(QStringLiteral(CESTOMER_VERSION));
    parser_.setApplicationDescription(description);
    // "-mapa.txt" is one unknown option, not eight unknown letters.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Not addHelpOption(): its --help-all lists Qt's options, which no tool takes.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser_.addOption(help);
    // QCommandLineParser does not give back the options added to it, so options_ keeps copies for
    // isOption() to search.
    options_ << help << parser_.addVersionOption();
}

void ToolCommandLine::AddOption(const QCommandLineOption &option)
{
    parser_.addOption(option);
    options_ << option;
}

void ToolCommandLine::AddPositional(const QString &name, const QString &description,
                                    const QString &syntax)
{
    parser_.addPositionalArgument(name, description, syntax);
}

void ToolCommandLine::SetArgumentCount(qsizetype least, qsizetype most)
{
    least_ = least;
    most_ = most;
}

bool ToolCommandLine::isOption(const QString &argument, bool &takesValue) const
{
    const QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
    for (const QCommandLineOption &option : options_) {
        for (const QString &optionName : option.names()) {
            if (name == optionName || name.startsWith(optionName + u'=')) {
                // With an option "o" that takes a value, "-o" makes the next argument its value,
                // while "-o=x" already carries it. The output is written only on a match, so the
                // caller's flag must start out false.
                takesValue = !option.valueName().isEmpty() && name == optionName;
                return true;
            }
        }
    }
    return false;
}

std::optional<int> ToolCommandLine::Parse(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << FileNameFromBytes(QByteArray(argv[i]));
    program_ = arguments.isEmpty() ? QString() : QFileInfo(arguments.front()).fileName();

    // A file whose name starts with a dash is still that file, as long as it
    // is there and no option has its name.
    bool valueNext = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString &argument = arguments[i];
        if (argument == QStringLiteral("--"))
            break;
        // An option's value is passed over even if it starts with a dash, and a lone "-" stays as
        // it is.
        if (valueNext || !argument.startsWith(u'-') || argument.size() == 1) {
            valueNext = false;
            continue;
        }
        // If "-mapa.txt" exists and is no option, the parser gets "./-mapa.txt", which it takes as
        // positional.
        if (!isOption(argument, valueNext) &&
            ::access(FileNameBytes(argument).constData(), F_OK) == 0) {
            const QString hidden = QStringLiteral("./") + argument;
            dashedNames_.insert(hidden, argument);
            argument = hidden;
        }
    }

    if (!parser_.parse(arguments))
        return Fail(parser_.errorText());
    // Help and version come before the count checks, so they work without the required arguments,
    // but after parsing, so an unknown option still fails.
    if (parser_.isSet(QStringLiteral("help"))) {
        print(stdout, parser_.helpText());
        return 0;
    }
    if (parser_.isSet(QStringLiteral("version"))) {
        print(stdout, program_ + u' ' + QCoreApplication::applicationVersion() + u'\n');
        return 0;
    }
    const qsizetype count = parser_.positionalArguments().size();
    if (count < least_)
        return Fail(QStringLiteral("too few arguments"));
    // With most_ = 1 and three arguments, mid(1) names the last two as surplus.
    if (most_ >= 0 && count > most_)
        return Fail(QStringLiteral("too many arguments: %1")
                        .arg(parser_.positionalArguments().mid(most_).join(u' ')));
    return std::nullopt;
}

QStringList ToolCommandLine::Arguments() const
{
    QStringList arguments = parser_.positionalArguments();
    for (QString &argument : arguments)
        argument = dashedNames_.value(argument, argument);
    return arguments;
}

int ToolCommandLine::Fail(const QString &message) const
{
    // The first line of Qt's help text is the usage line.
    const QString usage = parser_.helpText().section(u'\n', 0, 0);
    print(stderr, program_ + QStringLiteral(": ") + message + u'\n' + usage + u'\n' +
                      QStringLiteral("Try '%1 --help' for more.\n").arg(program_));
    return UsageError;
}
