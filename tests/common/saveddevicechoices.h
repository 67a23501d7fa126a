#ifndef SAVEDDEVICECHOICES_H
#define SAVEDDEVICECHOICES_H

#include "utility/appdirs.h"
#include "utility/settingsstore.h"

#include <QFile>

// The device choices the client saves (config/newDeviceConfig.ini, through
// its settings store), which it writes behind, off the GUI thread.
namespace SavedDeviceChoices {

// Waits until what the client saved so far is in the file.
inline void flush()
{
    SettingsStore::instance().flush();
}

// Nothing saved, in the file and in the client's memory.
inline void clear()
{
    SettingsStore &store = SettingsStore::instance();
    store.flush();
    QFile::remove(getDeviceConfigFilePath());
    store.forget(getDeviceConfigFilePath());
}

} // namespace SavedDeviceChoices

#endif // SAVEDDEVICECHOICES_H
