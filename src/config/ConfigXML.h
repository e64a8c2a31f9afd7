#pragma once

// Named settings in an XML document or, read only, in a legacy INI file. A
// setting is addressed by a node path and a key, both strings in which a dot
// separates levels: node "Demodulator" with key "UWord.IWord0" is the element
// Demodulator/UWord/IWord0 under the root element in XML, and the key
// "UWord.IWord0" in section [Demodulator] of an INI file.
//
// XML documents are read without network access, DTDs or entity expansion,
// up to a size limit; a document with a document type declaration is
// refused. They are written in windows-1251 with the version "1.0"
// declaration, indented, and replaced in one step (a crash or a full disk
// during a save leaves the old file).

#include "platform/IniFile.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>

struct _xmlDoc;
struct _xmlNode;

namespace ardyn {

// A document that cannot be read or saved; what() says why, with the file.
class TConfigError : public std::runtime_error {
public:
    explicit TConfigError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

class TConfigXML {
public:
    TConfigXML();
    ~TConfigXML();
    TConfigXML(const TConfigXML&) = delete;
    TConfigXML& operator=(const TConfigXML&) = delete;

    // Largest document read.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

    bool INIMode = false;
    QString CfgFilePath;
    // Result of the last XML lookup or store: 0, -1 document not open, -2 the
    // document refused, -3 a level of the path does not exist (reads only).
    std::int32_t Err = 0;
    QString XMLRootName;
    bool IsOpen = false;

    void Config(const QString& FilePath, const QString& RootElement, bool INIFileMode);
    // Opens the XML document for writing: an existing file is loaded (its
    // other content stays), else a new document with the root element. An
    // existing file that is not a readable document (damaged, cut short) is
    // not merged into: writing starts a new document and EndWrite keeps the
    // damaged file beside the new one. A file that cannot be opened at all
    // throws TConfigError.
    void BeginWrite();
    // Saves the document to the file, replacing it in one step. A damaged
    // file found by BeginWrite is first copied to
    // "<file>.damaged-<yyyyMMdd-hhmmss>" (KeptDamagedAs); when that fails,
    // nothing is written and TConfigError is thrown.
    void EndWrite();
    // The name the damaged file was kept under by the last EndWrite; empty
    // when the file was sound.
    QString KeptDamagedAs;
    // Opens the file for reading; a missing file is not an error (every read
    // then gives its default).
    void BeginRead();
    void EndRead();

    // Whether the document read has the root element named by Config and a
    // section of that name under it (an INI file: a key in that section).
    bool HasSection(const QString& Node) const;

    bool ReadBool(const QString& Node, const QString& Attrib, bool DefaultVal);
    std::int32_t ReadInteger(const QString& Node, const QString& Attrib, std::int32_t DefaultVal);
    double ReadFloat(const QString& Node, const QString& Attrib, double DefaultVal);
    QString ReadString(const QString& Node, const QString& Attrib, const QString& DefaultVal);

    void WriteBool(const QString& Node, const QString& Attrib, bool Value);
    void WriteInteger(const QString& Node, const QString& Attrib, std::int32_t Value);
    void WriteFloat(const QString& Node, const QString& Attrib, double Value);
    void WriteString(const QString& Node, const QString& Attrib, const QString& Value);

    // Text form of a float: the shortest general decimal form with up to 15
    // significant digits and a point ("1000000", "0.07", "1E-5").
    static QString floatText(double value);
    // The document's bytes as EndWrite saves them.
    QByteArray documentBytes() const;
    // Parses XML text as BeginRead does (for the fuzz target and tests).
    static bool parseCheck(const QByteArray& bytes, QString* error = nullptr);

private:
    std::optional<QString> lookup(const QString& Node, const QString& Attrib);
    std::optional<QString> iniValue(const QString& Node, const QString& Attrib) const;
    void store(const QString& Node, const QString& Attrib, const QString& text);
    // Loads CfgFilePath. A file that cannot be opened throws TConfigError; a
    // file too large or not a document throws too, after setting
    // *notADocument when given.
    void loadFile(bool* notADocument = nullptr);
    void freeDocument();
    QStringList ParsedNode(const QString& Node, const QString& Attrib) const;

    _xmlDoc* doc_ = nullptr;
    std::optional<IniDocument> ini_;
    QString damagedFile_; // found by BeginWrite, kept by EndWrite
};

} // namespace ardyn
