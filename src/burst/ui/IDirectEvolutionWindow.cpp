// The Evolution window: the unique word, the decoder fields and the choice
// from the decoder library's burst table, per channel.

#include "burst/ui/IDirectWindows.h"

#include "burst/ui/IDirectParts.h"

#include "app/AppContext.h"
#include "window_kit/WindowParts.h"
#include "app/NumberText.h"
#include "burst/IDirectFormat.h"
#include "console_logic/ConversionError.h"
#include "window_kit/texts/WindowText.h"
#include "window_kit/KeyFilter.h"
#include "window_kit/WindowTexts.h"
#include "device/DecoderLibrary.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstring>


namespace ardyn {

// The window works on tmpIdr, its own copy of each channel's record, and the fields show the copy
// of the current channel. Edits move from the fields to the copy in getFromForm, and btnLoadClick
// hands the copies on. As in the other constructors of this kind, check_ reads the context from
// the moved-to host_, and keys_ must exist before build() uses it.
TfmIDirectParam::TfmIDirectParam(TBurstHost host, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(std::move(host)), check_(host_.ctx) {
    setObjectName(QStringLiteral("TfmIDirectParam"));
    setWindowTitle(QStringLiteral("Параметры TDMA-ID-Evo"));
    closeOnEscape(this);
    keys_ = new TKeyFilter(check_, this);
    build();
}

TfmIDirectParam::~TfmIDirectParam() = default;

void TfmIDirectParam::build() {
    auto* outer = new QHBoxLayout(this);
    lbActiveChannel = makeChannelList(this, host_.hw);
    outer->addWidget(lbActiveChannel);

    auto* middle = new QVBoxLayout;
    auto* dem = new QGroupBox(QStringLiteral("Демодулятор"));
    dem->setObjectName(QStringLiteral("gbDemodulator"));
    auto* d = new QGridLayout(dem);
    const auto edit = [](const char* name) {
        auto* e = new QLineEdit(QStringLiteral("0"));
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    const auto lab = [](const char* name, const QString& text) {
        auto* l = new QLabel(text);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    lblUW = lab("lblUW", QStringLiteral("UW"));
    edUW = edit("edUW");
    // The edit helper starts a field with "0", which would count as part of a unique word, so this
    // one is emptied.
    edUW->clear();
    rbUWAll = namedRadio("rbUWAll", QString());
    rbUWIQ = namedRadio("rbUWIQ", QString());
    rbUWAll->setChecked(true);
    lblI = lab("lblI", QStringLiteral("I (hex)"));
    lblQ = lab("lblQ", QStringLiteral("Q (hex)"));
    edUWI = edit("edUWI");
    edUWQ = edit("edUWQ");
    for (QLineEdit* e : {edUWI, edUWQ}) {
        // Eight hex digits are exactly one 32-bit word.
        e->setMaxLength(8);
        keys_->hex(e);
    }
    chbCalkUW = new QCheckBox(QStringLiteral("Calc UW by IQ"));
    chbCalkUW->setObjectName(QStringLiteral("chbCalkUW"));
    d->addWidget(rbUWAll, 0, 0);
    d->addWidget(lblUW, 0, 1);
    d->addWidget(edUW, 0, 2, 1, 3);
    d->addWidget(rbUWIQ, 1, 0);
    d->addWidget(lblI, 1, 1);
    d->addWidget(edUWI, 1, 2);
    d->addWidget(lblQ, 1, 3);
    d->addWidget(edUWQ, 1, 4);
    d->addWidget(chbCalkUW, 2, 2, 1, 3);
    edPreambleLength = edit("edPreambleLength");
    edBurstLength = edit("edBurstLength");
    edCorellatorThreshold = edit("edCorellatorThreshold");
    d->addWidget(lab("lblPreambleLength", QStringLiteral("Preamble Length")), 3, 1, 1, 2);
    d->addWidget(edPreambleLength, 3, 3, 1, 2);
    d->addWidget(lab("lblBurstLength", QStringLiteral("Burst length")), 4, 1, 1, 2);
    d->addWidget(edBurstLength, 4, 3, 1, 2);
    d->addWidget(lab("lblCorellatorThreshold", QStringLiteral("CorellatorThreshold")), 5, 1, 1, 2);
    d->addWidget(edCorellatorThreshold, 5, 3, 1, 2);
    middle->addWidget(dem);

    auto* dec = new QGroupBox(QStringLiteral("Декодер"));
    dec->setObjectName(QStringLiteral("gbDecoder"));
    auto* g = new QGridLayout(dec);
    edPayloadLength = edit("edPayloadLength");
    edP = edit("edP");
    edYPunctPeriod = edit("edYPunctPeriod");
    edQ0 = edit("edQ0");
    edYPunctPattern = edit("edYPunctPattern");
    edQ1 = edit("edQ1");
    edPilotPeriod = edit("edPilotPeriod");
    edQ2 = edit("edQ2");
    edPilotBlock = edit("edPilotBlock");
    edQ3 = edit("edQ3");
    // The order of the entries is the layout: two label and field pairs to a grid row, filled from
    // left to right.
    const std::tuple<const char*, const char*, QLineEdit*> fields[] = {
        {"lblPayloadLength", "Payload Length", edPayloadLength}, {"lblP", "P", edP},
        {"lblYPunctPeriod", "Y Punct Period", edYPunctPeriod},   {"lblQ0", "Q0", edQ0},
        {"lblYPunctPattern", "Y Punct Pattern", edYPunctPattern}, {"lblQ1", "Q1", edQ1},
        {"lblPilotPeriod", "Pilot Period", edPilotPeriod},       {"lblQ2", "Q2", edQ2},
        {"lblPilotBlock", "Pilot Block", edPilotBlock},          {"lblQ3", "Q3", edQ3},
    };
    int i = 0;
    for (const auto& [name, text, e] : fields) {
        // Entry 3, Q0, lands in row 1 with its label in column 2 and its field in column 3. The
        // ten entries fill rows 0 to 4, so the pilot sizes below start at row 5.
        g->addWidget(lab(name, QString::fromLatin1(text)), i / 2, (i % 2) * 2);
        g->addWidget(e, i / 2, (i % 2) * 2 + 1);
        // The puncture pattern has its own text form, converted by puncturePatternText and
        // puncturePatternValue, so it gets no decimal filter.
        if (e != edYPunctPattern)
            keys_->decimal(e);
        ++i;
    }
    for (QLineEdit* e : {edPreambleLength, edBurstLength, edCorellatorThreshold})
        keys_->decimal(e);
    lblPilots = lab("lblPilots", QStringLiteral("Information part size up to pilot signal"));
    g->addWidget(lblPilots, 5, 0, 1, 4);
    auto* pilots = new QHBoxLayout;
    for (int k = 0; k < 4; ++k) {
        lblPilot[k] = lab(QStringLiteral("lblPilot%1").arg(k + 1).toLatin1().constData(), QString::number(k + 1));
        edPilot[k] = edit(QStringLiteral("edPilot%1").arg(k + 1).toLatin1().constData());
        keys_->decimal(edPilot[k]);
        pilots->addWidget(lblPilot[k]);
        pilots->addWidget(edPilot[k]);
    }
    g->addLayout(pilots, 6, 0, 1, 4);
    middle->addWidget(dec);
    outer->addLayout(middle);

    auto* right = new QVBoxLayout;
    auto* words = new QGroupBox(QStringLiteral("Уникальные слова"));
    words->setObjectName(QStringLiteral("gbUniqWords"));
    auto* w = new QVBoxLayout(words);
    lbUniqWords = new QListWidget;
    lbUniqWords->setObjectName(QStringLiteral("lbUniqWords"));
    w->addWidget(lbUniqWords);
    right->addWidget(words, 3);
    auto* rates = new QGroupBox(QStringLiteral("Скорость кода"));
    rates->setObjectName(QStringLiteral("gbCodeRate"));
    auto* r = new QVBoxLayout(rates);
    lbCodeRate = new QListWidget;
    lbCodeRate->setObjectName(QStringLiteral("lbCodeRate"));
    r->addWidget(lbCodeRate);
    right->addWidget(rates, 2);
    const TIDirectFormatRow row = addIDirectFormatRow(right, TIDirectFormatRow::Evolution);
    rbEvolution = row.evolution;
    rbInfinity = row.infinity;
    bForAllChannels = row.forAllChannels;
    btnLoad = row.load;
    btnCancel = row.cancel;
    outer->addLayout(right);
    lbUniqWords->setMinimumWidth(fontMetrics().horizontalAdvance(QString(24, QLatin1Char('D'))));

    // itemClicked comes from the mouse only, not from setCurrentRow. Code that selects a row must
    // therefore call the handler itself, as fillUWList does.
    connect(lbUniqWords, &QListWidget::itemClicked, this, [this] { lbUniqWordsClick(); });
    connect(lbCodeRate, &QListWidget::itemClicked, this, [this] { lbCodeRateClick(); });
    // textEdited reports typing but not setText, so the texts processUW writes into the other form
    // do not call it again. The preamble length is included because the conversion depends on it.
    for (QLineEdit* e : {edUW, edUWI, edUWQ, edPreambleLength})
        connect(e, &QLineEdit::textEdited, this, [this] { processUW(); });
    connect(chbCalkUW, &QCheckBox::clicked, this, [this] { processUW(); });
    connect(rbUWAll, &QRadioButton::clicked, this, [this] { switchUWForm(); });
    connect(rbUWIQ, &QRadioButton::clicked, this, [this] { switchUWForm(); });
    // The word is checked when the operator leaves the field, not at each key, as a half-typed
    // word may be invalid for a moment.
    connect(edUW, &QLineEdit::editingFinished, this, [this] {
        if (!isValidUWText(edUW->text()))
            reportInvalidUW(current());
    });
    // The choice is set back to Evolution so that this window shows its own format when it appears
    // again. hide() sends no close event, so closeEvent does not put back the list choices here.
    connect(rbInfinity, &QRadioButton::clicked, this, [this] {
        rbEvolution->setChecked(true);
        if (infinity_)
            infinity_->open();
        hide();
    });
    connect(bForAllChannels, &QPushButton::clicked, this, &TfmIDirectParam::bForAllChannelsClick);
    connect(btnLoad, &QPushButton::clicked, this, &TfmIDirectParam::btnLoadClick);
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
    // Brings the enabled state of the two word forms in line with the radio button checked above.
    switchUWForm();
}

std::uint8_t TfmIDirectParam::current() const {
    const TArdynHWClass* hw = host_.hw();
    return hw ? hw->currentChannel() : 0;
}

// Gives 0 when there is no controller, so the table and conversion calls still get a value.
std::uint8_t TfmIDirectParam::modulationOf(std::uint8_t channel) const {
    const TArdynHWClass* hw = host_.hw();
    return hw ? static_cast<std::uint8_t>(hw->ModKind[channel]) : 0;
}

// Takes new copies from the controller and drops edits not yet handed on for those channels. The
// list choice is noted at the same time, so that closeEvent can return to it. The fields do not
// change until setToForm runs.
void TfmIDirectParam::UpdateTmpParameters(bool currentChannelOnly) {
    const TArdynHWClass* hw = host_.hw();
    if (!hw)
        return;
    for (std::uint8_t ch = 0; ch < 8; ++ch) {
        if (currentChannelOnly && ch != current())
            continue;
        lastSelParamBackup[ch] = lastSelParam[ch];
        copyEvolution(tmpIdr[ch], hw->ChannelParam[ch].iDir);
    }
}

// The reverse of UpdateTmpParameters, always for all eight channels. It does not read the fields,
// so edits of the current channel count only after getFromForm.
void TfmIDirectParam::saveTmpParameters() {
    TArdynHWClass* hw = host_.hw();
    if (!hw)
        return;
    for (std::uint8_t ch = 0; ch < 8; ++ch)
        copyEvolution(hw->ChannelParam[ch].iDir, tmpIdr[ch]);
}

// Takes one channel's record again after it was changed outside this window. The fields are
// rewritten only if that channel is the one shown; for another, the new copy appears at the next
// channel change.
void TfmIDirectParam::refreshChannel(std::uint8_t channel) {
    const TArdynHWClass* hw = host_.hw();
    if (!hw || channel >= tmpIdr.size())
        return;
    copyEvolution(tmpIdr[channel], hw->ChannelParam[channel].iDir);
    if (channel == current())
        setToForm();
}

void TfmIDirectParam::setToForm() {
    // While this is set processUW returns at once, so a half-filled form is not converted into a
    // word. It must be cleared before switchUWForm at the end, which runs the conversion on the
    // complete form.
    settingForm_ = true;
    const std::uint8_t ch = current();
    const TIDirParam& p = tmpIdr[ch];
    chbCalkUW->setChecked(p.calkUW != 0);
    edPayloadLength->setText(QString::number(p.payloadLength));
    edP->setText(QString::number(p.p));
    edYPunctPeriod->setText(QString::number(p.yPuncturePediod));
    edYPunctPattern->setText(puncturePatternText(p.yPuncturePattern));
    edQ0->setText(QString::number(p.q0));
    edQ1->setText(QString::number(p.q1));
    edQ2->setText(QString::number(p.q2));
    edQ3->setText(QString::number(p.q3));
    edPilotPeriod->setText(QString::number(p.pilotPeriod));
    edPilotBlock->setText(QString::number(p.pilotBlock));
    const std::int32_t pilots[] = {p.infPilot1, p.infPilot2, p.infPilot3, p.infPilot4};
    // The four pilot sizes can be edited only with modulation 3. With another modulation they are
    // still shown, and getFromForm still reads them.
    const bool withPilots = modulationOf(ch) == 3;
    lblPilots->setEnabled(withPilots);
    for (int k = 0; k < 4; ++k) {
        edPilot[k]->setText(QString::number(pilots[k]));
        edPilot[k]->setEnabled(withPilots);
        lblPilot[k]->setEnabled(withPilots);
    }
    edPreambleLength->setText(QString::number(p.preambleLength));
    edBurstLength->setText(QString::number(p.burstLength));
    edCorellatorThreshold->setText(QString::number(p.correlatorThreshold));
    edUW->setText(storedUWText(p));
    edUWI->setText(hexWordText(p.uwI));
    edUWQ->setText(hexWordText(p.uwQ));
    rbUWIQ->setChecked(p.useIQUW != 0);
    rbUWAll->setChecked(p.useIQUW == 0);
    settingForm_ = false;
    switchUWForm();
}

void TfmIDirectParam::reportInvalidUW(std::uint8_t channel) {
    showError(host_.ctx.messages(), invalidUWMessage(host_.ctx, channel));
}

// Reads the fields into the copy of the given channel, which at a channel change is not the
// current one. StrToInt throws TConversionError for text that is no number, and the callers catch
// it. Assignment runs from top to bottom: with a bad burst length, the word, the flags and the
// preamble length are already stored while the later fields keep their old values.
void TfmIDirectParam::getFromForm(std::uint8_t channel) {
    TIDirParam& p = tmpIdr[channel];
    if (!isValidUWText(edUW->text()))
        reportInvalidUW(channel); // the text is stored all the same
    // Blanks only group the symbols for reading, so "01 10" is stored as "0110".
    setUWText(p, QString(edUW->text()).remove(QLatin1Char(' ')));
    // Text that is no hex word, such as a field processUW has cleared, is stored as 0.
    p.uwI = hexWord(edUWI->text()).value_or(0);
    p.uwQ = hexWord(edUWQ->text()).value_or(0);
    p.useIQUW = rbUWAll->isChecked() ? 0 : 1;
    p.calkUW = chbCalkUW->isChecked() ? 1 : 0;
    p.preambleLength = StrToInt(edPreambleLength->text());
    p.burstLength = StrToInt(edBurstLength->text());
    p.correlatorThreshold = StrToInt(edCorellatorThreshold->text());
    p.payloadLength = StrToInt(edPayloadLength->text());
    p.yPuncturePediod = StrToInt(edYPunctPeriod->text());
    p.pilotPeriod = StrToInt(edPilotPeriod->text());
    p.pilotBlock = StrToInt(edPilotBlock->text());
    p.p = StrToInt(edP->text());
    p.q0 = StrToInt(edQ0->text());
    p.q1 = StrToInt(edQ1->text());
    p.q2 = StrToInt(edQ2->text());
    p.q3 = StrToInt(edQ3->text());
    p.infPilot1 = StrToInt(edPilot[0]->text());
    p.infPilot2 = StrToInt(edPilot[1]->text());
    p.infPilot3 = StrToInt(edPilot[2]->text());
    p.infPilot4 = StrToInt(edPilot[3]->text());
    p.yPuncturePattern = puncturePatternValue(edYPunctPattern->text());
}

// Rebuilds the lists of words and code rates from the decoder library. The library is read once,
// then its rows are sorted out for each channel by that channel's modulation, so a change of
// modulation makes a channel's table out of date.
void TfmIDirectParam::buildUWTable(bool currentChannelOnly) {
    const std::vector<TIDirRow> rows = readIDirRows(host_.library);
    int leftOut = 0;
    QStringList channels;
    for (std::uint8_t ch = 0; ch < 8; ++ch) {
        if (currentChannelOnly && ch != current())
            continue;
        int n = 0;
        channelsDispaly[ch] = buildIDirUWTable(rows, modulationOf(ch), n);
        if (n > 0) {
            // Rows left out are summed into one log entry. If channels 0 and 4 leave out 2 and 1,
            // the entry gets the count 3 and the channels "1, 5".
            leftOut += n;
            channels << QString::number(ch + 1);
        }
    }
    if (leftOut > 0)
        host_.ctx.AppLog.Add(QStringLiteral("w"), QStringLiteral("buildUWTable"), 255,
                             host_.ctx.Strings.ownText(TOwnText::IDirRowsLeftOut)
                                 .arg(leftOut)
                                 .arg(channels.join(QStringLiteral(", "))));
}

// List row n must stay entry n of the channel's table, because both click handlers use the row as
// an index. The table therefore has to be built first, and the items are added in its order
// without sorting.
void TfmIDirectParam::fillUWList() {
    const std::uint8_t ch = current();
    lbUniqWords->clear();
    bool selected = false;
    for (const TIDirUWEntry& e : channelsDispaly[ch]) {
        lbUniqWords->addItem(idirUWText(host_.library, e.uwId));
        // The id is narrowed in the same way as when lbCodeRateClick stored it. Only the first
        // match is selected, and its code rates are then listed by a direct call.
        if (lastSelParam[ch].flagged && lastSelParam[ch].id == static_cast<std::uint8_t>(e.uwId) && !selected) {
            lbUniqWords->setCurrentRow(lbUniqWords->count() - 1);
            selected = true;
            lbUniqWordsClick();
        }
    }
    if (!selected)
        lbCodeRate->clear();
}

void TfmIDirectParam::lbUniqWordsClick() {
    lbCodeRate->clear();
    const int row = lbUniqWords->currentRow();
    const TIDirUWTable& table = channelsDispaly[current()];
    // currentRow() is -1 when nothing is selected; the rate list then stays empty.
    if (row < 0 || row >= static_cast<int>(table.size()))
        return;
    for (const TIDirCodeRate& rate : table[static_cast<std::size_t>(row)].rates)
        lbCodeRate->addItem(idirCodeRateName(rate.rateName));
    // No rate is preselected, so filling this list changes no parameter; only a click on a rate
    // does.
    lbCodeRate->setCurrentRow(-1);
}

// Fills the current channel's copy from the library row behind the chosen word and code rate. The
// fields are read first because setToForm rewrites them all at the end: values the row does not
// supply, such as the correlator threshold and the four pilot sizes, would otherwise lose their
// latest edits.
void TfmIDirectParam::lbCodeRateClick() {
    const std::uint8_t ch = current();
    try {
        getFromForm(ch);
    } catch (const TConversionError& e) {
        showConversionError(host_.ctx, e);
        return;
    }
    const int uwRow = lbUniqWords->currentRow();
    const int rateRow = lbCodeRate->currentRow();
    const TIDirUWTable& table = channelsDispaly[ch];
    if (uwRow < 0 || rateRow < 0 || uwRow >= static_cast<int>(table.size()))
        return;
    const TIDirUWEntry& entry = table[static_cast<std::size_t>(uwRow)];
    if (rateRow >= static_cast<int>(entry.rates.size()))
        return;
    // The table entry keeps only the library's row number, and the full row is fetched here. A
    // result other than 0 ends the choice with the copy as the form gave it.
    TIDirTableRow row{};
    if (host_.library.getTableA1Params(entry.rates[static_cast<std::size_t>(rateRow)].row, &row) != 0)
        return;
    TIDirParam& p = tmpIdr[ch];
    // The word is cut to the row's length, held within 0 to 128: a length of 200 takes at most 128
    // characters. The unary plus makes an int value of the field, matching the type of the two
    // limits.
    setUWText(p, idirUWText(host_.library, row.uwId).left(std::clamp(+row.uwLength, 0, 128)));
    p.preambleLength = row.preambleLength;
    p.burstLength = row.burstLength;
    p.payloadLength = row.payloadLength;
    p.yPuncturePediod = row.yPuncturePeriod;
    p.yPuncturePattern = row.yPuncturePattern;
    p.pilotPeriod = row.pilotPeriod;
    p.pilotBlock = row.pilotBlock;
    p.p = row.p;
    p.q0 = row.q0;
    p.q1 = row.q1;
    p.q2 = row.q2;
    p.q3 = row.q3;
    setToForm();
    // The choice is remembered only once a rate has been applied; a click on a word alone leaves
    // the previous one in place.
    lastSelParam[ch] = {static_cast<std::uint8_t>(entry.uwId), true};
}

// One form of the word is open to input and the other is locked, since processUW writes its result
// there.
void TfmIDirectParam::switchUWForm() {
    const bool text = rbUWAll->isChecked();
    lblUW->setEnabled(text);
    edUW->setEnabled(text);
    edUW->setReadOnly(!text);
    for (QWidget* w : std::initializer_list<QWidget*>{lblI, edUWI, lblQ, edUWQ})
        w->setEnabled(!text);
    edUWI->setReadOnly(text);
    edUWQ->setReadOnly(text);
    processUW();
}

// Converts the word from the form being edited into the other one, if chbCalkUW is checked. Only
// the fields change; the channel's copy gets the result at the next getFromForm.
void TfmIDirectParam::processUW() {
    if (settingForm_)
        return;
    const std::uint8_t ch = current();
    const auto preamble = parseDecimalInt32(edPreambleLength->text().trimmed());
    const std::int32_t stored = tmpIdr[ch].preambleLength; // a copy: the record is packed
    // While the preamble field is empty or unreadable, the stored length is used, so the
    // conversion goes on during typing.
    const std::int32_t preambleLength = preamble ? *preamble : stored;
    if (!chbCalkUW->isChecked())
        return;
    if (rbUWAll->isChecked()) {
        const QString text = QString(edUW->text()).remove(QLatin1Char(' '));
        if (!isValidUWText(text))
            return;
        if (const auto words = uwWordsOfText(host_.library, text, preambleLength, modulationOf(ch))) {
            edUWI->setText(hexWordText(words->first));
            edUWQ->setText(hexWordText(words->second));
        } else {
            edUWI->clear();
            edUWQ->clear();
        }
    } else {
        const auto i = hexWord(edUWI->text());
        const auto q = hexWord(edUWQ->text());
        // Both words are needed; until then the text form keeps its last content.
        if (!i || !q)
            return;
        edUW->setText(uwTextOfWords(host_.library, *i, *q, preambleLength, modulationOf(ch)));
    }
}

// The table depends on the modulation, so it is rebuilt before the list is filled from it. The
// word conversion takes the modulation too and is repeated last.
void TfmIDirectParam::modulationChanged() {
    buildUWTable(true);
    fillUWList();
    processUW();
}

// current() already gives the new channel here, while the fields still show the old one, so they
// are read into lastChNum's copy before setToForm replaces them. A conversion error is reported
// but does not stop the change to the new channel.
void TfmIDirectParam::currentChannelChanged(std::uint8_t lastChNum) {
    try {
        getFromForm(lastChNum);
    } catch (const TConversionError& e) {
        showConversionError(host_.ctx, e);
    }
    setToForm();
    fillUWList();
    lbActiveChannel->setCurrentRow(current());
}

// Tables are built for all channels, so a later channel change only has to refill the list. The
// copies must be taken before setToForm shows them. restoreBackupParam makes closeEvent return to
// the choices noted by UpdateTmpParameters, until btnLoadClick clears it.
void TfmIDirectParam::open() {
    restoreBackupParam = true;
    buildUWTable(false);
    lbActiveChannel->setCurrentRow(current());
    rbEvolution->setChecked(true);
    UpdateTmpParameters(false);
    setToForm();
    fillUWList();
    showBesideParent(this);
}

void TfmIDirectParam::btnLoadClick() {
    TArdynHWClass* hw = host_.hw();
    TDECClass* decoder = host_.decoder();
    if (!hw || !decoder)
        return;
    restoreBackupParam = false;
    try {
        getFromForm(current());
    } catch (const TConversionError& e) {
        showConversionError(host_.ctx, e);
        return;
    }
    // All eight copies are handed over, not just the current one. The other channels' edits are
    // already in them, because currentChannelChanged reads the fields whenever a channel is left.
    applyEvolutionFormats(host_.ctx, *hw, *decoder, tmpIdr);
    close();
}

// Gives every channel the current channel's copy, tables and list choice. The fields are read
// first, and a conversion error stops it before another channel is changed.
void TfmIDirectParam::bForAllChannelsClick() {
    const std::uint8_t ch = current();
    try {
        getFromForm(ch);
    } catch (const TConversionError& e) {
        showConversionError(host_.ctx, e);
        return;
    }
    TArdynHWClass* hw = host_.hw();
    for (std::uint8_t other = 0; other < 8; ++other) {
        // The table can be copied instead of rebuilt because the channels also get the same
        // modulation below.
        channelsDispaly[other] = channelsDispaly[ch];
        lastSelParam[other] = lastSelParam[ch];
        copyEvolution(tmpIdr[other], tmpIdr[ch]);
        // The modulation goes straight into the controller, whereas the burst parameters stay in
        // the copies until btnLoadClick.
        if (hw)
            hw->ModKind[other] = hw->ModKind[ch];
    }
    // The callback is optional. It comes after the loop, when the controller holds the new
    // modulation for all channels.
    if (host_.updateFace)
        host_.updateFace();
}

// Only the list choices need undoing. The edited copies can stay as they are, since open() takes
// new ones from the controller.
void TfmIDirectParam::closeEvent(QCloseEvent* event) {
    if (restoreBackupParam)
        lastSelParam = lastSelParamBackup;
    QWidget::closeEvent(event);
}

void TfmIDirectParam::Translate() {
    applyWindowTexts(this, texts::idrOptionsTexts(), host_.ctx.UiLanguage);
}

} // namespace ardyn
