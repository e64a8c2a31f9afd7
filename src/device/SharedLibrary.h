#pragma once

#include <QString>
#include <QStringList>

namespace ardyn {

// One shared library opened with dlopen: first from the program folder, then
// by name through the library search path. Every symbol asked for that is
// not there is remembered, so a caller can report all of them at once.
class SharedLibrary {
public:
    explicit SharedLibrary(QString fileName) : fileName_(std::move(fileName)) {}
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens the library; false (with openError()) when it is found nowhere.
    bool open(const QString& programFolder);
    bool isOpen() const { return handle_ != nullptr; }

    // The symbol's address, or nullptr (its name then joins missingSymbols()).
    void* resolve(const char* name);

    const QString& fileName() const { return fileName_; }
    const QString& openError() const { return openError_; }
    const QStringList& missingSymbols() const { return missing_; }

private:
    QString fileName_;
    QString openError_;
    QStringList missing_;
    void* handle_ = nullptr;
};

// Reads a function pointer out of a symbol address.
template <typename Fn> Fn functionFromSymbol(void* symbol) {
    static_assert(sizeof(Fn) == sizeof(void*));
    Fn fn;
    __builtin_memcpy(&fn, &symbol, sizeof fn);
    return fn;
}

} // namespace ardyn
