#include "main.h"
#include "map_file.h"
#include "map_store.h"
#include "platform/application.h"
#include "platform/file_names.h"
#include "system/text_file_reader.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

QString ReadFailureReason(TextFileFailure failure, int systemError)
{
    const auto text = [](const char *utf8) { return QString::fromUtf8(utf8); };
    switch (failure) {
    case TextFileFailure::NotFound:
        return text(Texts::FileNotFound);
    case TextFileFailure::NoPermission:
        return text(Texts::FileNoPermission);
    case TextFileFailure::NotRegularFile:
        return text(Texts::FileNotRegular);
    case TextFileFailure::BeingWritten:
        return text(Texts::FileBeingWritten);
    case TextFileFailure::WouldWait:
        return text(Texts::FileWouldWait);
    case TextFileFailure::Changed:
        return text(Texts::FileChanged);
    case TextFileFailure::TooLarge:
        return text(Texts::FileTooLarge);
    case TextFileFailure::LineTooLarge:
        return text(Texts::FileLineTooLarge);
    case TextFileFailure::TooManyLines:
        return text(Texts::FileTooManyLines).arg(int{MapRowCapacity});
    case TextFileFailure::LineTooLong:
        return text(Texts::FileLineTooLong).arg(std::numeric_limits<std::int32_t>::max() - 1);
    case TextFileFailure::SystemError:
        break;
    }
    return text(Texts::FileSystemError).arg(QString::fromLocal8Bit(std::strerror(systemError)));
}

} // namespace

bool TfrmMain::ParseMap()
{
    // The map before stays whatever went wrong. Under the box's own text, the
    // file as the user reads its name and why it failed.
    const auto refuse = [this](const char *text, const QString &caption, const QString &reason) {
        const QString file =
            QString::fromUtf8(Texts::FileNamed).arg(ShownFileName(FileNameBytes(odMapa->FileName)));
        Application->MessageBox(QString::fromUtf8(text), caption, MB_ICONERROR,
                                file + QLatin1Char('\n') + reason);
        SetStatus(Texts::Ready);
        return false;
    };
    try {
        // A large file takes a while to read: the window handles its events
        // meanwhile; a close ends the read and the command.
        std::vector<std::string> lines =
            ReadMapLines(FileNameBytes(odMapa->FileName).toStdString(), [this] {
                LoadTurn({std::nullopt, nullptr, Texts::EscapeStopsTheRead});
            });
        // The map is in: a stop asked meanwhile is the search's to take.
        StoreMapLines(lines, [] { Application->ProcessMessages(); });
        return true;
    } catch (const EStop &) {
        // Stopped by the user: nothing is wrong.
        SetStatus(Texts::Ready);
        return false;
    } catch (const TextFileMemoryError &failure) {
        // The same box as a count that runs out of memory: the file could be
        // read, only not held.
        return refuse(Texts::OutOfMemory, Application->Title,
                      ReadFailureReason(failure.Failure(), failure.SystemErrorNumber()));
    } catch (const std::bad_alloc &) {
        return refuse(Texts::OutOfMemory, Application->Title,
                      ReadFailureReason(TextFileFailure::TooLarge, 0));
    } catch (const TextFileError &failure) {
        return refuse(Texts::ReadError, Texts::ErrorCaption,
                      ReadFailureReason(failure.Failure(), failure.SystemErrorNumber()));
    } catch (const std::exception &failure) {
        return refuse(
            Texts::ReadError, Texts::ErrorCaption,
            QString::fromUtf8(Texts::FileSystemError).arg(QString::fromLocal8Bit(failure.what())));
    }
}
