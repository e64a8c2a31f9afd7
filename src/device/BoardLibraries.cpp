/*
 * Holds the board driver libraries and the decoder and tarvo libraries, and picks the driver that
 * fits a board type. One mapping from type to index serves the file names, the lookup and the
 * binding. loadAll should run first: it stores the folder that RunUnitHWFunctions uses for its
 * later attempt, and it gathers the problems of all libraries into one warning.
 */
#include "device/BoardLibraries.h"

namespace ardyn {

namespace {

// The order matters: driverIndexForType returns positions in this list, and the same positions
// index libraries_.
const char* const kDriverFiles[] = {"libardynm.so", "libardyne.so", "libardynm1.so",
                                    "libardyne1.so", "libardyne3.so"};

// Index into kDriverFiles of a board type; -1 for an unknown type.
int driverIndexForType(std::uint8_t type) {
    switch (type) {
    case 16:
        return 0;
    case 18:
        return 1;
    case 19:
        return 2;
    // Types 28 and 29 share one driver.
    case 28:
    case 29:
        return 3;
    case 30:
        return 4;
    default:
        return -1;
    }
}

// An empty result means that the library loaded with no operation missing; loadAll relies on this
// to decide what to report.
QString describeProblems(const QString& file, bool loaded, const QString& openError,
                         const QStringList& missing) {
    if (!loaded)
        return QStringLiteral("%1: not loaded (%2)").arg(file, openError);
    if (!missing.isEmpty())
        return QStringLiteral("%1: missing operations %2")
            .arg(file, missing.join(QStringLiteral(", ")));
    return {};
}

} // namespace

TBoardLibraries::TBoardLibraries(IMessageBox& box) : box_(box) {
    // libraries_ must not have more entries than kDriverFiles has names.
    for (std::size_t i = 0; i < libraries_.size(); ++i)
        libraries_[i] = std::make_unique<DriverLibrary>(QString::fromLatin1(kDriverFiles[i]));
}

QString TBoardLibraries::driverFileForType(std::uint8_t type) {
    const int index = driverIndexForType(type);
    return index < 0 ? QString() : QString::fromLatin1(kDriverFiles[index]);
}

// A failed library does not stop the others from loading. The returned text is the one shown in
// the warning, or empty when there was no problem.
QString TBoardLibraries::loadAll(const QString& programFolder) {
    programFolder_ = programFolder;
    QStringList problems;
    for (auto& lib : libraries_) {
        const bool loaded = lib->load(programFolder);
        const QString p =
            describeProblems(lib->fileName(), loaded, lib->openError(), lib->missingSymbols());
        if (!p.isEmpty())
            problems << p;
    }
    const bool loaded = decoder_.load(programFolder);
    const QString p = describeProblems(decoder_.fileName(), loaded, decoder_.openError(),
                                       decoder_.missingSymbols());
    if (!p.isEmpty())
        problems << p;
    const bool tarvoLoaded = tarvo_.load(programFolder);
    const QString t = describeProblems(tarvo_.fileName(), tarvoLoaded, tarvo_.openError(), tarvo_.missingSymbols());
    if (!t.isEmpty())
        problems << t;

    if (problems.isEmpty())
        return {};
    const QString report =
        QStringLiteral("Board libraries are missing or incomplete; boards of the affected types "
                       "cannot be used (demo mode still works):\n") +
        problems.join(QLatin1Char('\n'));
    showWarning(box_, report);
    return report;
}

// The pointer stays owned by this object; callers must not delete it and must expect null for an
// unknown type.
DriverLibrary* TBoardLibraries::libraryForType(std::uint8_t type) {
    const int index = driverIndexForType(type);
    return index < 0 ? nullptr : libraries_[static_cast<std::size_t>(index)].get();
}

// True means that the type is known, not that its library loaded. For an unknown type the earlier
// binding stays in place.
bool TBoardLibraries::RunUnitHWFunctions(std::uint8_t type) {
    DriverLibrary* lib = libraryForType(type);
    if (!lib) {
        showError(box_, QStringLiteral("Device type not recognized! DLL library not load!"));
        return false;
    }
    // Loaded at start already; a library that was missing then is tried
    // once more, and its operations stay unbound if it is still missing.
    lib->load(programFolder_);
    bound_ = lib;
    return true;
}

// The operation name only goes into the error text; the caller still has to check for null.
const DriverLibrary* TBoardLibraries::forType(std::uint8_t type, const char* operation) {
    const DriverLibrary* lib = libraryForType(type);
    if (!lib) {
        showError(box_, QStringLiteral("LIBARDYN:") + QString::fromLatin1(operation) +
                            QStringLiteral(":Invalid device type parameter!"));
    }
    return lib;
}

} // namespace ardyn
