/*
 * Builds widgets whose object names are set on creation and assembles from them the shared bottom
 * part of an iDirect window. The caller gets the pointers back in a TIDirectFormatRow and connects
 * the signals itself, since nothing is connected here.
 */
#include "burst/ui/IDirectParts.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ardyn {

QPushButton* namedButton(const char* name, const QString& text) {
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QRadioButton* namedRadio(const char* name, const QString& text) {
    auto* r = new QRadioButton(text);
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

TIDirectFormatRow addIDirectFormatRow(QVBoxLayout* column, TIDirectFormatRow::Format own) {
    TIDirectFormatRow row;
    auto* formats = new QHBoxLayout;
    row.evolution = namedRadio("rbEvolution", QStringLiteral("Evolution"));
    row.infinity = namedRadio("rbInfinity", QStringLiteral("Infinity"));
    (own == TIDirectFormatRow::Evolution ? row.evolution : row.infinity)->setChecked(true);
    // The widgets are created without a parent; Qt gives them one when the column belongs to a
    // window's layout. Sharing that parent makes the two radio buttons exclusive.
    formats->addWidget(row.evolution);
    formats->addWidget(row.infinity);
    column->addLayout(formats);
    row.forAllChannels = namedButton("bForAllChannels", QStringLiteral("For all channels"));
    row.load = namedButton("btnLoad", QStringLiteral("Load"));
    row.cancel = namedButton("btnCancel", QStringLiteral("Cancel"));
    column->addWidget(row.forAllChannels);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(row.load);
    buttons->addWidget(row.cancel);
    column->addLayout(buttons);
    return row;
}

} // namespace ardyn
