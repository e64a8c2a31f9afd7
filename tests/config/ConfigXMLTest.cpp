// The configuration document: paths, text forms, merging, encodings, INI
// reading, and hostile input.

#include "config/ConfigXML.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ardyn;
using namespace ardyn::test;

namespace {

// Drives TConfigXML through real files in a temporary folder and checks both the bytes it leaves
// and the values it hands back. A session is Config with the file, the root name and the INI flag,
// then BeginRead or BeginWrite, the reads or writes, and the matching End call. Values that are
// absent or do not convert come back as the caller's default, while refused files and failed saves
// throw TConfigError. Saved documents are checked through plainRead, so an error shared by the
// program's own writer and reader cannot hide itself.
const QString kRoot = QStringLiteral("ARDYN");

// googletest builds a new fixture object for each test, so names such as c.xml can be used in
// several tests, each with its own TempDir.
class ConfigXML : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.file(QString::fromLatin1(name)); }
    // Runs one whole write session. BeginWrite takes in a document already at that path, so a
    // second call with the same name adds to the file instead of starting it afresh. If the
    // callback throws, EndWrite is not reached.
    void write(const char* name, const std::function<void(TConfigXML&)>& writes) {
        TConfigXML doc;
        doc.Config(path(name), kRoot, false);
        doc.BeginWrite();
        writes(doc);
        doc.EndWrite();
    }
    TempDir dir;
};

// The element text at a slash-separated path under the root, read with Qt's
// own XML reader (not the one the program uses).
QString plainRead(const QByteArray& bytes, const QString& elementPath,
                  QString* encoding = nullptr) {
    // The reader's atEnd also turns true after a parse error, so the loop ends on malformed bytes
    // too; the check after it then reports the error.
    QXmlStreamReader r(bytes);
    QStringList stack;
    QString found;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartDocument() && encoding)
            *encoding = r.documentEncoding().toString();
        // The stack holds the names of the open elements, root first. The match drops the root
        // with mid(1), so the same path works under any root name: inside OLDROOT, Keep, Me the
        // path is "Keep/Me". Text is appended because Qt may deliver it in pieces, and two
        // elements at one path would join, giving "52" for a 5 and a 2.
        if (r.isStartElement())
            stack << r.name().toString();
        else if (r.isEndElement())
            stack.removeLast();
        else if (r.isCharacters() && stack.mid(1).join(QLatin1Char('/')) == elementPath)
            found += r.text();
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return found;
}

TEST_F(ConfigXML, PathsTextFormsAndDeclaration) {
    write("a.xml", [](TConfigXML& doc) {
        // Dots in a key become nested elements, so this value lands at
        // Demodulator/RefPacket/Channel. The section name is split the same way further down,
        // where Decoder.SW7001 gives Decoder/SW7001/speed.
        doc.WriteInteger(QStringLiteral("Demodulator"), QStringLiteral("RefPacket.Channel"), 3);
        // The value has its top bit set, so as a signed 32-bit number it is 0xF10E6FB5 - 2^32 =
        // -250712139, and that decimal text is what the file must hold. Reading it back and
        // casting to unsigned restores the same bits.
        doc.WriteInteger(QStringLiteral("Demodulator"), QStringLiteral("UWord.IWord0"),
                         static_cast<std::int32_t>(0xF10E6FB5u));
        doc.WriteFloat(QStringLiteral("Demodulator"), QStringLiteral("MCCarrFreq0"), 1000000);
        doc.WriteFloat(QStringLiteral("Demodulator"), QStringLiteral("dt0"), 0.07);
        doc.WriteFloat(QStringLiteral("Demodulator"), QStringLiteral("MCPerStep0"), 0.00001);
        doc.WriteBool(QStringLiteral("Decoder"), QStringLiteral("ScrEn"), true);
        // Cyrillic letters, angle brackets, an ampersand and quotes in one value exercise both the
        // windows-1251 encoding and the escaping of markup.
        doc.WriteString(QStringLiteral("Demodulator"), QStringLiteral("RecFName"),
                        QStringLiteral("запись <1> & \"2\".bit"));
        doc.WriteInteger(QStringLiteral("Decoder.SW7001"), QStringLiteral("speed"), 2);
    });
    const QByteArray bytes = dir.read(QStringLiteral("a.xml"));
    // Compared byte for byte, so the declaration, the line break after it and the indentation of
    // two spaces per level are all part of the file format under test.
    EXPECT_TRUE(bytes.startsWith(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<ARDYN>\n  <Demodulator>\n"))
        << bytes.left(120).toStdString();
    QString encoding;
    EXPECT_EQ(plainRead(bytes, QStringLiteral("Demodulator/RefPacket/Channel"), &encoding),
              QStringLiteral("3"));
    EXPECT_EQ(encoding.toLower(), QStringLiteral("windows-1251"));
    EXPECT_EQ(plainRead(bytes, QStringLiteral("Demodulator/UWord/IWord0")),
              QStringLiteral("-250712139"));
    // A whole number written as a float has neither a decimal point nor an exponent, while 0.00001
    // below turns into "1E-5". Other readers of these files see exactly these forms.
    EXPECT_EQ(plainRead(bytes, QStringLiteral("Demodulator/MCCarrFreq0")),
              QStringLiteral("1000000"));
    EXPECT_EQ(plainRead(bytes, QStringLiteral("Demodulator/dt0")), QStringLiteral("0.07"));
    EXPECT_EQ(plainRead(bytes, QStringLiteral("Demodulator/MCPerStep0")), QStringLiteral("1E-5"));
    EXPECT_EQ(plainRead(bytes, QStringLiteral("Decoder/ScrEn")), QStringLiteral("True"));
    EXPECT_EQ(plainRead(bytes, QStringLiteral("Demodulator/RecFName")),
              QStringLiteral("запись <1> & \"2\".bit"));
    EXPECT_EQ(plainRead(bytes, QStringLiteral("Decoder/SW7001/speed")), QStringLiteral("2"));
    EXPECT_TRUE(bytes.contains("\xe7\xe0\xef\xe8\xf1\xfc")); // "запись" in windows-1251 bytes

    TConfigXML doc;
    doc.Config(path("a.xml"), kRoot, false);
    doc.BeginRead();
    // The default 0 differs from the stored value, so this passes only if the key was really found
    // and converted.
    EXPECT_EQ(static_cast<std::uint32_t>(doc.ReadInteger(QStringLiteral("Demodulator"),
                                                         QStringLiteral("UWord.IWord0"), 0)),
              0xF10E6FB5u);
    EXPECT_DOUBLE_EQ(doc.ReadFloat(QStringLiteral("Demodulator"), QStringLiteral("MCPerStep0"), 1),
                     0.00001);
    EXPECT_TRUE(doc.ReadBool(QStringLiteral("Decoder"), QStringLiteral("ScrEn"), false));
    EXPECT_EQ(doc.ReadString(QStringLiteral("Demodulator"), QStringLiteral("RecFName"), {}),
              QStringLiteral("запись <1> & \"2\".bit"));
    // A path that was never written gives the default and creates nothing.
    EXPECT_EQ(doc.ReadInteger(QStringLiteral("Missing.Node"), QStringLiteral("Key"), 42), 42);
    // Err tells an absent key from a stored value that happens to equal the default: -3 here for
    // the missing path, -1 below for a read after EndRead.
    EXPECT_EQ(doc.Err, -3);
    doc.EndRead();
    // "True" is no integer, so the default 7 alone would not show that the session is closed; the
    // -1 in Err does.
    EXPECT_EQ(doc.ReadInteger(QStringLiteral("Decoder"), QStringLiteral("ScrEn"), 7), 7);
    EXPECT_EQ(doc.Err, -1);
    EXPECT_FALSE(dir.read(QStringLiteral("a.xml")).contains("Missing"));
}

TEST_F(ConfigXML, ValuesThatDoNotConvertGiveTheDefault) {
    dir.write(QStringLiteral("b.xml"),
              "<?xml version=\"1.0\"?><X><N><b1>1</b1><b0>0</b0><bt>tRuE</bt><by>yes</by>"
              "<i>12x</i><neg>-1</neg><f>1,5</f><e></e><sp> 7 </sp></N></X>");
    TConfigXML doc;
    // The file's root is X while Config is given ARDYN, and the values are still found: reading
    // goes by the root the file has.
    doc.Config(path("b.xml"), kRoot, false);
    doc.BeginRead();
    const QString n = QStringLiteral("N");
    EXPECT_TRUE(doc.ReadBool(n, QStringLiteral("b1"), false));
    EXPECT_FALSE(doc.ReadBool(n, QStringLiteral("b0"), true));
    EXPECT_TRUE(doc.ReadBool(n, QStringLiteral("bt"), false));
    // Asked twice with opposite defaults, because a single call could not tell the default from a
    // fixed reading of "yes".
    EXPECT_TRUE(doc.ReadBool(n, QStringLiteral("by"), true));   // default
    EXPECT_FALSE(doc.ReadBool(n, QStringLiteral("by"), false)); // default
    // The whole text has to be a number. "12x" is not cut down to 12, and "1,5" below is not read
    // as 1 or 1.5, since a comma is no decimal separator here.
    EXPECT_EQ(doc.ReadInteger(n, QStringLiteral("i"), 5), 5);
    EXPECT_EQ(static_cast<std::uint32_t>(doc.ReadInteger(n, QStringLiteral("neg"), 0)),
              0xFFFFFFFFu);
    EXPECT_EQ(doc.ReadFloat(n, QStringLiteral("f"), 2.5), 2.5);
    EXPECT_EQ(doc.ReadInteger(n, QStringLiteral("e"), 9), 9);
    // Spaces around a number are ignored, so " 7 " gives 7 rather than the default 9.
    EXPECT_EQ(doc.ReadInteger(n, QStringLiteral("sp"), 9), 7);
    // An empty element counts as present for a string, so the result is empty and not "d". For the
    // integer read of the same element above, empty text does not convert and the default 9 is
    // used.
    EXPECT_EQ(doc.ReadString(n, QStringLiteral("e"), QStringLiteral("d")),
              QString()); // present but empty
}

TEST_F(ConfigXML, WritingMergesIntoTheExistingFileUnderItsOwnRoot) {
    dir.write(QStringLiteral("c.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OLDROOT><Keep><Me>1</Me></Keep>"
              "<Demodulator><CurrentChannel>5</CurrentChannel></Demodulator></OLDROOT>");
    // One key exists already and one is new, so the save has to replace the 5 with 2 and add
    // SNRKind beside it, leaving Keep untouched.
    write("c.xml", [](TConfigXML& doc) {
        doc.WriteInteger(QStringLiteral("Demodulator"), QStringLiteral("CurrentChannel"), 2);
        doc.WriteInteger(QStringLiteral("Demodulator"), QStringLiteral("SNRKind"), 1);
    });
    const QByteArray bytes = dir.read(QStringLiteral("c.xml"));
    // The root name passed to Config does not rename the root of an existing document.
    EXPECT_TRUE(bytes.contains("<OLDROOT>"));
    EXPECT_EQ(plainRead(bytes, QStringLiteral("Keep/Me")), QStringLiteral("1"));
    EXPECT_EQ(plainRead(bytes, QStringLiteral("Demodulator/CurrentChannel")), QStringLiteral("2"));
    EXPECT_EQ(plainRead(bytes, QStringLiteral("Demodulator/SNRKind")), QStringLiteral("1"));
    // Exactly one element must remain; a save that appended a second CurrentChannel would leave
    // two answers for one key.
    EXPECT_EQ(bytes.count("<CurrentChannel>"), 1);
}

TEST_F(ConfigXML, IniFilesAreReadInWindows1251) {
    // "Канал" and a key with a dot, as the Windows profile functions wrote them.
    dir.write(QStringLiteral("old.cfg"),
              "[Demodulator]\r\nRecFName=\"\xca\xe0\xed\xe0\xeb.bit\"\r\n"
              "RefPacket.Channel=4\r\nRecChEnabled0=1\r\nMCPerStep0=0.25\r\n"
              "UWord.IWord0=$F10E6FB5\r\nbad=x\r\n");
    TConfigXML doc;
    doc.Config(path("old.cfg"), kRoot, true);
    doc.BeginRead();
    const QString n = QStringLiteral("demodulator"); // sections and keys ignore case
    // The quotes around the value in the file are not part of it, and its bytes are decoded as
    // windows-1251.
    EXPECT_EQ(doc.ReadString(n, QStringLiteral("RecFName"), {}), QStringLiteral("Канал.bit"));
    // In an INI file the dotted key is a single name on one line, yet callers use the same section
    // and key strings as for XML.
    EXPECT_EQ(doc.ReadInteger(n, QStringLiteral("RefPacket.Channel"), 0), 4);
    EXPECT_TRUE(doc.ReadBool(n, QStringLiteral("RecChEnabled0"), false));
    EXPECT_DOUBLE_EQ(doc.ReadFloat(n, QStringLiteral("MCPerStep0"), 0), 0.25);
    // The dollar sign marks a hexadecimal number in INI values; the XML writer stores the same
    // word as a signed decimal instead.
    EXPECT_EQ(static_cast<std::uint32_t>(doc.ReadInteger(n, QStringLiteral("UWord.IWord0"), 0)),
              0xF10E6FB5u);
    EXPECT_EQ(doc.ReadInteger(n, QStringLiteral("bad"), 3), 3);
    EXPECT_FALSE(doc.ReadBool(n, QStringLiteral("bad"), false));
    doc.EndRead();

    TConfigXML missing;
    missing.Config(path("none.cfg"), kRoot, true);
    // Beginning to read a missing INI file does not throw; the session simply answers with
    // defaults.
    missing.BeginRead();
    EXPECT_EQ(missing.ReadInteger(n, QStringLiteral("x"), 8), 8);
}

TEST_F(ConfigXML, HostileDocumentsAreRefusedWithAReason) {
    // Each entity level repeats the one before ten times, so the single reference to lol4 stands
    // for 10 * 10 * 10 = 1000 copies of "lol", or 3000 characters. The refusal has to come from
    // the entity declarations, as the document is otherwise well formed.
    const QByteArray laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
        "\"&lol;&lol;&lol;&lol;&lol;&lol;"
        "&lol;&lol;&lol;&lol;\"><!ENTITY lol3 "
        "\"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
        "<!ENTITY lol4 "
        "\"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">]><ARDYN><Demodulator>"
        "<RecFName>&lol4;</RecFName></Demodulator></ARDYN>";
    // Resolving this entity would copy a local file into a setting, so the document must be
    // refused rather than read with its text filled in.
    const QByteArray external =
        "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
        "<ARDYN><Demodulator><RecFName>&e;</RecFName></Demodulator></ARDYN>";
    const QByteArray truncated = "<?xml version=\"1.0\"?><ARDYN><Demodulator><RecFName>abc</Rec";
    QByteArray deep = "<ARDYN>";
    // None of the 5000 elements is closed. A parser that recursed once per level would use up
    // stack long before it reached the end of the input.
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    struct Row {
        const char* what;
        QByteArray bytes;
    };
    const Row rows[] = {{"entity expansion", laughs},   {"external entity", external},
                        {"truncated", truncated},       {"deep nesting", deep},
                        {"not XML", "\x00\x01garbage"}, {"empty", ""}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        dir.write(QStringLiteral("h.xml"), r.bytes);
        QElapsedTimer timer;
        timer.start();
        TConfigXML doc;
        doc.Config(path("h.xml"), kRoot, false);
        try {
            doc.BeginRead();
            // Reached only if BeginRead returned normally. FAIL also leaves the test, and an
            // exception of another type is not caught here, so just TConfigError counts as a
            // proper refusal.
            FAIL() << "read without complaint";
        } catch (const TConfigError& e) {
            // The message has to begin with the file's path, so that a user can tell which file
            // was refused.
            EXPECT_TRUE(e.text().startsWith(path("h.xml") + QStringLiteral(": ")))
                << e.text().toStdString();
        }
        // A refused BeginRead must leave the object closed, as no EndRead follows it.
        EXPECT_FALSE(doc.IsOpen);
        EXPECT_LT(timer.elapsed(), 2000);
    }
    // Oversized files are refused before parsing.
    dir.write(QStringLiteral("big.xml"), QByteArray(TConfigXML::kMaxFileBytes + 1, ' '));
    TConfigXML big;
    big.Config(path("big.xml"), kRoot, false);
    EXPECT_THROW(big.BeginRead(), TConfigError);
}

// A save into a file that cannot be read as a document does not merge into
// it and does not give up: the damaged bytes are kept beside it and a
// complete new document takes its place, so later sessions' settings are
// not lost to one broken file.
TEST_F(ConfigXML, ASaveOverADamagedFileKeepsItBesideAndWritesANewOne) {
    const QByteArray damaged =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<ARDYN><Demodulator><CentralFreq>1100000</CentralFreq>";
    // Two kinds of unreadable file: one cut off in the middle of an element, and one a single byte
    // over the size limit. Both must lead to the same outcome.
    for (const QByteArray& bytes : {damaged, QByteArray(TConfigXML::kMaxFileBytes + 1, ' ')}) {
        dir.write(QStringLiteral("c.xml"), bytes);
        TConfigXML doc;
        doc.Config(path("c.xml"), kRoot, false);
        doc.BeginWrite();
        doc.WriteInteger(QStringLiteral("Demodulator"), QStringLiteral("CurrentChannel"), 3);
        doc.EndWrite();
        // An ASSERT, since the lines below open and remove the file of this name.
        ASSERT_FALSE(doc.KeptDamagedAs.isEmpty());
        EXPECT_TRUE(doc.KeptDamagedAs.startsWith(path("c.xml") + QStringLiteral(".damaged-")));
        QFile kept(doc.KeptDamagedAs);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The kept copy must hold the original bytes whole, not a repaired or shortened form.
        EXPECT_EQ(kept.readAll(), bytes);
        kept.close();
        kept.remove();
        EXPECT_EQ(plainRead(dir.read(QStringLiteral("c.xml")), QStringLiteral("Demodulator/CurrentChannel")),
                  QStringLiteral("3"));
        // The next save merges into the sound file and keeps nothing.
        doc.BeginWrite();
        doc.WriteInteger(QStringLiteral("Demodulator"), QStringLiteral("SNRKind"), 1);
        doc.EndWrite();
        // KeptDamagedAs speaks of the latest save only, so this second, ordinary save must empty
        // the name left by the first.
        EXPECT_TRUE(doc.KeptDamagedAs.isEmpty());
        EXPECT_EQ(plainRead(dir.read(QStringLiteral("c.xml")), QStringLiteral("Demodulator/CurrentChannel")),
                  QStringLiteral("3"));
    }
    // A file that cannot be opened at all is not replaced.
    dir.write(QStringLiteral("locked.xml"), damaged);
    // Only the owner's write permission is left, so the file could be written but not read. As its
    // contents cannot be copied aside, BeginWrite throws instead of replacing it.
    QFile::setPermissions(path("locked.xml"), QFileDevice::WriteOwner);
    if (!QFile(path("locked.xml")).open(QIODevice::ReadOnly)) { // root reads anything
        TConfigXML doc;
        doc.Config(path("locked.xml"), kRoot, false);
        EXPECT_THROW(doc.BeginWrite(), TConfigError);
    }
}

// A FIFO, a device (through a link) or a name holding a NUL is neither
// read nor saved over: refused at once, the FIFO not waited on, the link
// and its device left as they are, no file made under the cut name.
TEST_F(ConfigXML, WhatIsNotARegularFileIsRefusedAtOnce) {
    // Opening a FIFO for reading normally waits until a writer appears, and none does here, so a
    // plain open would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.xml")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), path("null.xml")));
    // /dev/zero never reaches an end of file, so reading until the end would not finish.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path("zero.xml")));
    // C file functions stop at the NUL and would take this name as just "a"; the last check of the
    // test makes sure that no such file appeared.
    const QString cut = path("a") + QChar(0) + QStringLiteral("b.xml");
    for (const QString& name : {path("fifo.xml"), path("null.xml"), path("zero.xml"), cut}) {
        SCOPED_TRACE(name.toStdString());
        QElapsedTimer took;
        took.start();
        TConfigXML doc;
        doc.Config(name, kRoot, false);
        if (name != cut) { // (a name with a NUL is a missing file to a reader: its defaults)
            EXPECT_THROW(doc.BeginRead(), TConfigError);
        }
        EXPECT_THROW(doc.BeginWrite(), TConfigError);
        EXPECT_LT(took.elapsed(), 2000);
    }
    // A save that renames a new file into place would swap the link for a regular file, and one
    // that follows the link would reach the device. Both the link and the device are therefore
    // checked.
    EXPECT_TRUE(QFileInfo(path("null.xml")).isSymLink());
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_FALSE(QFileInfo::exists(path("a")));
}

TEST_F(ConfigXML, AFailedSaveThrowsAndKeepsTheOldFile) {
    write("d.xml",
          [](TConfigXML& doc) { doc.WriteInteger(QStringLiteral("N"), QStringLiteral("k"), 1); });
    const QByteArray before = dir.read(QStringLiteral("d.xml"));
    TConfigXML doc;
    // d.xml is a regular file, so nothing can be created beneath it. BeginWrite still succeeds,
    // the path being just a file that does not exist, and the failure surfaces in EndWrite.
    // Callers must therefore expect a throw from either call.
    doc.Config(dir.file(QStringLiteral("d.xml/sub.xml")), kRoot,
               false); // a file where a folder must be
    doc.BeginWrite();
    doc.WriteInteger(QStringLiteral("N"), QStringLiteral("k"), 2);
    EXPECT_THROW(doc.EndWrite(), TConfigError);
    EXPECT_EQ(dir.read(QStringLiteral("d.xml")), before);
}

} // namespace
