#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// The command line of a tool or bench program, on QCommandLineParser: -h and
// --help print the usage, --version the version, and a bad command line is
// told on stderr with exit code 2.
//
// A QCoreApplication must exist; the arguments come from argv, as the
// program's application object sees only argv[0].
class ToolCommandLine {
public:
    static constexpr int UsageError = 2;

    explicit ToolCommandLine(const QString &description);

    void AddOption(const QCommandLineOption &option);
    void AddPositional(const QString &name, const QString &description,
                       const QString &syntax = QString());
    // How many positional arguments the tool takes; a negative most: any number.
    void SetArgumentCount(qsizetype least, qsizetype most);

    // Returns the exit code when the program is done already: 0 after the
    // usage or the version, UsageError after telling what was wrong.
    std::optional<int> Parse(int argc, char *argv[]);

    bool IsSet(const QCommandLineOption &option) const { return parser_.isSet(option); }
    QString Value(const QCommandLineOption &option) const { return parser_.value(option); }
    // The positional arguments as they were given.
    QStringList Arguments() const;

    // Tells what is wrong with the command line; returns UsageError.
    int Fail(const QString &message) const;

private:
    bool isOption(const QString &argument, bool &takesValue) const;

    QCommandLineParser parser_;
    QList<QCommandLineOption> options_;
    // File names that start with a dash, passed to the parser behind "./".
    QHash<QString, QString> dashedNames_;
    QString program_;
    qsizetype least_ = 0;
    qsizetype most_ = -1;
};
