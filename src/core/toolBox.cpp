#include "core/toolBox.h"
#include "core/mainModule.h"
#include "core/frmConfirm.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include <QSet>

namespace toolBox {

// ---- Known file types

namespace {
constexpr int kMaxFileTypes = 500;
const QString kNoType = QStringLiteral("notype");

struct KnownTypes {
    bool read = false;
    QString storeFile; // the store the list was read from
    QStringList types;
    QSet<QString> lower;
};
KnownTypes g_types;

KnownTypes& knownTypes()
{
    if (!g_types.read || g_types.storeFile != registry::filePath())
        reloadFileTypes();
    return g_types;
}
}

void reloadFileTypes()
{
    g_types = KnownTypes();
    g_types.read = true;
    g_types.storeFile = registry::filePath();
    for (int n = 1; n <= kMaxFileTypes; ++n) {
        const QString v = registry::getSetting("velloquin", "fileTypes", "type" + QString::number(n), kNoType);
        if (v.toLower() == kNoType)
            break;
        g_types.types << v;
        g_types.lower.insert(v.toLower());
    }
}

QStringList fileTypes()
{
    return knownTypes().types;
}

bool isMusicFileType(const QString& extension)
{
    const QString ext = extension.toLower();
    if (ext == kNoType)
        return false;
    return knownTypes().lower.contains(ext);
}

bool saveFileType(int n, const QString& type)
{
    const bool ok = registry::saveSetting("velloquin", "fileTypes", "type" + QString::number(n), type);
    g_types.read = false; // read again at the next question
    return ok;
}

void clearFileTypes()
{
    registry::deleteSection("velloquin", "fileTypes");
    g_types = KnownTypes();
    g_types.read = true;
    g_types.storeFile = registry::filePath();
}

bool isValidFileType(const QString& type)
{
    if (type.isEmpty() || type.size() > 32)
        return false;
    for (QChar c : type)
        if (!c.isLetterOrNumber())
            return false;
    return true;
}

// ---- Text tools and path guessers

// ---- File tools

// ---- Durations and CD track files

// ---- Plugin scripts

// ---- Confirm dialog

namespace {
ConfirmResult g_confirmResult;
}

const ConfirmResult& confirmResult()
{
    return g_confirmResult;
}

void askConfirm(const QString& message, const QString& caption1, const QString& caption2,
                const QString& caption3, const QString& caption4, const QString& checkboxCaption)
{
    g_confirmResult = ConfirmResult();
    frmConfirm::unload(); // every question starts from the design state
    frmConfirm* f = frmConfirm::get();
    const QString captions[4] = {caption1, caption2, caption3, caption4};
    for (int n = 1; n <= 4; ++n) {
        f->cmd[n]->setVisible(!captions[n - 1].isEmpty());
        f->cmd[n]->setText(captions[n - 1]);
    }
    if (!checkboxCaption.isEmpty()) {
        f->chk->setText(checkboxCaption);
        f->chk->setChecked(true);
        f->chk->show();
    } else {
        f->chk->hide();
    }
    f->lblMsg->setText(message);
    dialogs::showModal(f);
    if (frmConfirm::exists()) {
        g_confirmResult.button = f->button;
        g_confirmResult.checked = f->checked;
    }
    frmConfirm::unload();
}

}
