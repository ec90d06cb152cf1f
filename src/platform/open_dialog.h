#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The settings of a file-open dialog, kept between openings. Execute() shows
// a fresh dialog from them each time.
class TOpenDialog : public QObject {
public:
    explicit TOpenDialog(QObject *owner) : QObject(owner) {}

    QString Title;
    // Pairs of a description and its patterns: "Text|*.txt|All|*.*".
    QString Filter;
    // The filter entry in use, counted from 1; a confirmed choice updates it.
    int FilterIndex = 1;
    // Pre-fills the name field, whole; a confirmed choice sets it to the full
    // path.
    QString FileName;
    // The folder the dialog opens in while FileName is empty; empty: the
    // current folder.
    QString InitialDir;
    // Folders the dialog offers in its history (its "Recent Places"), latest
    // first; Qt's dialog lists folders alone there.
    QStringList History;

    // Lets the user pick one file, which need not exist. False when the user
    // cancels or the dialog cannot be shown; the settings stay as they were.
    bool Execute();

    // The dialog's filter entries in Qt's form, e.g. "Text (*.txt)".
    QStringList NameFilters() const;
};
