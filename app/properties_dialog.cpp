// SPDX-License-Identifier: MIT
#include "app/properties_dialog.h"

#include <cstring>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "app/system_paths.h"
#include "media/spc_tag.h"

namespace tonvex {

namespace {

// Shows a song's tag as a form of text fields and writes the changed ones back into its file. The
// constructor opens the file and asks whyNot whether it can take a new tag; an empty answer makes
// the fields editable, otherwise they are read-only with the reason below. addField keeps each
// field beside the text it started with, edit compares the two to collect a TagEdit, and accept
// hands that to the same open file_. Helpers turn tag values into text, with an absent number or
// time shown as an empty field.
QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

QString number(const std::optional<uint32_t>& value) {
    return value ? QString::number(*value) : QString();
}

QString time(const std::optional<uint64_t>& ticks) {
    return ticks ? QString::fromStdString(tagTimeText(*ticks)) : QString();
}

// Why the file of `item` cannot take a new tag, from its bytes; empty when it can.
QString whyNot(const MusicItem& item, const TagFile& file, bool opened, const QString& error) {
    // Tested before `opened`, because the constructor never opens the file of an archive member:
    // `opened` is then false with no error text to show.
    if (!item.member.empty())
        return QStringLiteral("A member of an archive: unpack it to change its tag.");
    if (!opened) return QStringLiteral("The file %1.").arg(error);
    const std::vector<uint8_t>& bytes = file.bytes();
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "DSPS", 4) == 0)
        return QStringLiteral("A DSP stream has no tag.");
    // A trial run: an edit that changes nothing is applied to a copy of the bytes, so a file whose
    // contents applyTagEdit refuses is found before the user types, and the bytes held by `file`
    // stay as they are.
    TagEdit nothing;
    std::vector<uint8_t> copy = bytes;
    std::string why;
    if (!applyTagEdit(copy, nothing, why)) return QString::fromStdString(why);
    // The contents passed; what remains is whether the file itself can be written. The answer
    // completes the sentence "The file is ...".
    why = file.whyNotWritable();
    return why.empty() ? QString()
                       : QStringLiteral("The file is %1.").arg(QString::fromStdString(why));
}

} // namespace

PropertiesDialog::PropertiesDialog(const MusicItem& item, const SpcTag& tag, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("properties"));
    setWindowTitle(QStringLiteral("Properties - Tonvex"));
    std::string error;
    const bool opened = item.member.empty() && file_.open(item.path, error);
    const QString why = whyNot(item, file_, opened, QString::fromStdString(error));
    // Must be set before the addField calls below, which read it to decide whether each line is
    // read-only.
    editable_ = why.isEmpty();

    auto* layout = new QVBoxLayout(this);
    auto* path = new QLabel(displayPath(item.label()), this);
    path->setObjectName(QStringLiteral("file"));
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(path);
    auto* form = new QFormLayout;
    const struct {
        const char* name;
        const char* label;
        QString value;
    } rows[] = {
        {"title", "&Title:", text(tag.song)},
        {"game", "&Game:", text(tag.game)},
        {"artist", "&Artist:", text(tag.artist)},
        {"dumper", "&Dumper:", text(tag.dumper)},
        {"comment", "&Comment:", text(tag.comment)},
        {"date", "Dat&e:", text(tag.date)},
        {"length", "&Length:", time(tag.playLength)},
        {"fade", "&Fade:", time(tag.fadeLength)},
        {"soundtrack", "&Soundtrack:", text(tag.officialTitle)},
        {"publisher", "&Publisher:", text(tag.publisher)},
        {"track", "Trac&k:", text(tag.track)},
        {"disc", "D&isc:", number(tag.disc)},
        {"year", "&Year:", number(tag.copyrightYear)},
    };
    // The order of the rows is also the order in which edit checks the fields, so the topmost bad
    // value is the one reported.
    for (const auto& row : rows)
        addField(form, row.name, QString::fromLatin1(row.label), row.value);
    layout->addLayout(form);
    reason_ = new QLabel(why, this);
    reason_->setObjectName(QStringLiteral("reason"));
    reason_->setWordWrap(true);
    reason_->setVisible(!editable_);
    layout->addWidget(reason_);
    auto* buttons = new QDialogButtonBox(editable_ ? QDialogButtonBox::Ok | QDialogButtonBox::Cancel
                                                   : QDialogButtonBox::Close,
                                         this);
    connect(buttons, &QDialogButtonBox::accepted, this, &PropertiesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PropertiesDialog::reject);
    layout->addWidget(buttons);
}

QLineEdit* PropertiesDialog::addField(QFormLayout* form, const char* name, const QString& label,
                                      const QString& text) {
    auto* line = new QLineEdit(text, this);
    line->setObjectName(QLatin1String(name));
    line->setReadOnly(!editable_);
    line->setMinimumWidth(320);
    form->addRow(label, line);
    // The name is kept as a bare pointer, so it must outlive the dialog; the string literals in
    // `rows` do.
    fields_.push_back({name, line, text});
    return line;
}

QString PropertiesDialog::reason() const {
    return reason_->text();
}

bool PropertiesDialog::edit(TagEdit& edit, QString& error) const {
    for (const Field& field : fields_) {
        const QString value = field.line->text().trimmed();
        // A field that still reads as it was shown asks for no change, so it is left out of the
        // edit.
        if (value == field.shown) continue;
        std::string takes;
        // Stops at the first value refused; `edit` may by then hold changes from earlier fields,
        // so the caller must discard it on false.
        if (!setTagField(edit, field.name, value.toStdString(), takes)) {
            error = QStringLiteral("%1: takes %2")
                        .arg(QLatin1String(field.name), QString::fromStdString(takes));
            return false;
        }
    }
    return true;
}

void PropertiesDialog::accept() {
    if (!editable_) {
        QDialog::accept();
        return;
    }
    TagEdit changes;
    QString problem;
    std::string error;
    // Returning without QDialog::accept keeps the dialog open, with what was typed still in the
    // fields.
    if (!edit(changes, problem)) {
        QMessageBox::warning(this, QStringLiteral("Tonvex"), problem);
        return;
    }
    // With no changes the write is skipped and the dialog just closes, leaving the file untouched.
    if (!changes.empty() && !file_.write(changes, error)) {
        QMessageBox::warning(
            this, QStringLiteral("Tonvex"),
            QStringLiteral("The tag was not written: %1.").arg(QString::fromStdString(error)));
        return;
    }
    QDialog::accept();
}

} // namespace tonvex
