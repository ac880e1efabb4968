// SPDX-License-Identifier: MIT
// File > Properties...: the current song's tag, field by field, editable where its file can be
// written; OK writes what changed into the file.
#pragma once

#include <vector>

#include <QDialog>

#include "media/music_set.h"
#include "media/tag_edit.h"

class QFormLayout;
class QLabel;
class QLineEdit;

namespace tonvex {

struct SpcTag;

class PropertiesDialog : public QDialog {
    Q_OBJECT

  public:
    // The fields of `tag`, the tag of `item`, read from its file now: editable when it is a
    // plain SPC file that can be written, otherwise shown with the reason.
    PropertiesDialog(const MusicItem& item, const SpcTag& tag, QWidget* parent = nullptr);

    bool editable() const { return editable_; }
    // Why the fields cannot be changed, empty when they can.
    QString reason() const;
    // What the fields ask to change; false, with `error`, for a value a field cannot take.
    bool edit(TagEdit& edit, QString& error) const;

    // OK: writes what changed and closes; a failure is shown and the dialog stays.
    void accept() override;

  private:
    struct Field {
        const char* name;
        QLineEdit* line;
        QString shown;
    };
    QLineEdit* addField(QFormLayout* form, const char* name, const QString& label,
                        const QString& text);

    TagFile file_;
    bool editable_ = false;
    QLabel* reason_;
    std::vector<Field> fields_;
};

} // namespace tonvex
