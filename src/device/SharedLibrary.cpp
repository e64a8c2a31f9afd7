/*
 * Owns one dlopen handle. open tries the program folder, the system search and the private library
 * folder in that order, stopping at the first success; resolve then looks up symbols and records
 * the ones it cannot find.
 */
#include "device/SharedLibrary.h"

#include <QFile>
#include <QFileInfo>

#include "platform/Paths.h"

#include <dlfcn.h>

namespace ardyn {

// Function pointers resolved from this library must not be called after this point.
SharedLibrary::~SharedLibrary() {
    if (handle_)
        ::dlclose(handle_);
}

bool SharedLibrary::open(const QString& programFolder) {
    if (handle_)
        return true;
    missing_.clear();
    QString firstError;
    if (!programFolder.isEmpty()) {
        // Joined without a separator, so programFolder has to end with one.
        const QString local = programFolder + fileName_;
        if (QFileInfo::exists(local)) {
            // RTLD_LOCAL keeps the driver libraries, which export the same plain names, from
            // satisfying each other's symbols.
            handle_ = ::dlopen(QFile::encodeName(local).constData(), RTLD_NOW | RTLD_LOCAL);
            if (!handle_)
                firstError = QString::fromLocal8Bit(::dlerror());
        }
    }
    // The system's library search finds a station's real board libraries
    // before the simulator's, which an installed console keeps in its
    // private library folder.
    if (!handle_) {
        handle_ = ::dlopen(QFile::encodeName(fileName_).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            // Saved at once, because the next dlopen may replace the message.
            const QString searchError = QString::fromLocal8Bit(::dlerror());
            if (!programFolder.isEmpty()) {
                const QString installed = privateLibraryFolder(programFolder) + fileName_;
                if (QFileInfo::exists(installed))
                    handle_ = ::dlopen(QFile::encodeName(installed).constData(), RTLD_NOW | RTLD_LOCAL);
                if (!handle_ && QFileInfo::exists(installed) && firstError.isEmpty())
                    firstError = QString::fromLocal8Bit(::dlerror());
            }
            if (!handle_) {
                // An error from a file that exists in a known folder is preferred to the general
                // search error.
                openError_ = firstError.isEmpty() ? searchError : firstError;
                return false;
            }
        }
    }
    openError_.clear();
    return true;
}

void* SharedLibrary::resolve(const char* name) {
    void* symbol = handle_ ? ::dlsym(handle_, name) : nullptr;
    if (!symbol)
        missing_ << QString::fromLatin1(name);
    return symbol;
}

} // namespace ardyn
