#include "main.h"
#include "map_file.h"
#include "map_store.h"
#include "platform/application.h"
#include "platform/file_names.h"
#include "system/text_file_reader.h"

#include <new>
#include <string>
#include <vector>

bool TfrmMain::ParseMap()
{
    // The map before stays whatever went wrong.
    const auto refuse = [this](const QString &text, const QString &caption) {
        Application->MessageBox(text, caption, MB_ICONERROR);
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
    } catch (const TextFileMemoryError &) {
        // The same box as a count that runs out of memory: the file could be
        // read, only not held.
        return refuse(Texts::OutOfMemory, Application->Title);
    } catch (const std::bad_alloc &) {
        return refuse(Texts::OutOfMemory, Application->Title);
    } catch (const std::exception &) {
        // Every other cause ends the same way; the user is not shown which.
    }
    return refuse(Texts::ReadError, Texts::ErrorCaption);
}
