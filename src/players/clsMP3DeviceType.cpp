/*
 * Turns a song into the path of its copy on a portable player, following one device type's
 * settings: a root folder, optional artist and album folders, a naming method from 0 to 4, a
 * name-length limit and a custom pattern. The same fields are shown in and read back from the
 * settings dialog, whose device-type list is matched by name without regard to case. They are also
 * written to and read from a text file as a block of key:value lines, where lines the loader does
 * not take are kept in m_unread and written back unchanged.
 */
#include "players/clsMP3DeviceType.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "platform/runtime.h"
#include "song/song.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <cmath>

namespace {
// Writes True or False, which loadSelf reads back in any case.
QString boolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// The maximum file name size of a text: its leading number, rounded half to even; false when
// it does not fit 16 bits.
bool sizeFromText(const QString& text, int& size)
{
    bool overflow = false;
    const int n = rt::cInt(rt::val(text), &overflow);
    // On overflow size is left untouched; each caller picks its own fallback.
    if (overflow)
        return false;
    size = n;
    return true;
}
}

QString clsMP3DeviceType::rootFolder()
{
    // Normalises the stored root as well as returning it: empty becomes a lone backslash, a
    // leading backslash is added and a trailing one dropped, so "Music\" becomes "\Music".
    QString r = m_rootFolder;
    if (r.isEmpty())
        r = "\\";
    if (!r.startsWith('\\'))
        r = "\\" + r;
    if (r.size() > 1 && r.endsWith('\\'))
        r.chop(1);
    m_rootFolder = r;
    return r;
}

QString clsMP3DeviceType::trackNumber(double n)
{
    // Pads the track number to four digits by the pattern, 7 giving 0007.
    return rt::format(n, "0000");
}

QString clsMP3DeviceType::safePart(const QString& text)
{
    const QString clean = toolBox::makeDeviceSafeName(text);
    // A part made only of dots ("." or "..") would name the current or parent folder, so it
    // becomes "_". An empty part stays empty.
    if (!clean.isEmpty() && clean.count('.') == clean.size())
        return QStringLiteral("_");
    return clean;
}

QString clsMP3DeviceType::folderPart(const QString& text)
{
    // A folder made from the song never begins with a dot, which would hide it (".38 Special"),
    // and is no longer than a file system holds.
    const QString part = safePart(text);
    return toolBox::fitFilename(part.startsWith(u'.') ? toolBox::visibleName(part) : part);
}

QString clsMP3DeviceType::safeRoot(const QString& root)
{
    QString out;
    for (const QString& level : root.split('\\', Qt::SkipEmptyParts)) {
        const QString part = toolBox::fitFilename(safePart(level.trimmed()));
        if (!part.isEmpty())
            out += "\\" + part;
    }
    return out.isEmpty() ? QStringLiteral("\\") : out;
}

QString clsMP3DeviceType::returnFileName(const QString& strDriveLetter, double dblTrackNum, song& theSong)
{
    const int method = m_fileNamingMethod;
    rootFolder(); // the stored root is normalised, as the getter does
    // Only the first character of the drive is used, so "E:" and "E" both give "E:" followed by
    // the cleaned root.
    QString folder = strDriveLetter.left(1) + ":" + safeRoot(m_rootFolder);
    if (!folder.endsWith('\\'))
        folder += "\\";
    // The artist and album go into folders of their own, or in front of the name. A name made
    // from the song never begins with a dot either.
    QString lead; // what comes in front of the name part
    // Subfolders apply under any method. Method 2 without them puts the artist and album in front
    // of the name instead, as "Artist-Album-Title".
    if (method == 2 || m_createSubFolderForArtist) {
        if (m_createSubFolderForArtist)
            folder += folderPart(theSong.artist()) + "\\";
        else
            lead += safePart(theSong.artist()) + "-";
    }
    if (method == 2 || m_createSubFolderForAlbum) {
        if (m_createSubFolderForAlbum) {
            // Where the artist went in front rather than into a folder, it joins the album
            // folder's name ("Artist-Album"). The lead is then cleared, so the file name does not
            // repeat it.
            folder += folderPart(lead + safePart(theSong.album())) + "\\";
            lead.clear();
        } else {
            lead += safePart(theSong.album()) + "-";
        }
    }

    // Computed once: it is the whole name under method 1, the prefix under method 0, %nm in the
    // custom pattern, and the fallback for an empty name.
    const QString nnnn = trackNumber(dblTrackNum);
    QString name;
    switch (method) {
    case 0:
        if (frmSettings::get()->chkTrackNumFilename->isChecked()) {
            name = nnnn + "-" + safePart(theSong.title());
        } else {
            // Without the track number the name part would be empty for every song: the copy
            // keeps the name of its file instead.
            const QString file = theSong.longFilename();
            const int dot = file.lastIndexOf('.');
            name = safePart(dot > 0 ? file.left(dot) : file);
        }
        break;
    case 1: name = nnnn; break;
    case 2:
    case 3: name = safePart(theSong.title()); break;
    default: break;
    }
    // The limit applies to the name part only, before the custom text, the lead and the extension;
    // zero or less means no limit. With a limit of 8, "0007-Hello" becomes "0007-Hel".
    if (m_maxFilenameSize > 0 && name.size() > m_maxFilenameSize)
        name = name.left(m_maxFilenameSize);
    // Method 4 leaves the switch with an empty name, so the filled pattern is the whole name. An
    // empty pattern is replaced, and stored, as "%nm-%ti": track 7 titled Hello gives
    // "0007-Hello".
    if (method == 4) {
        if (m_customNaming.isEmpty())
            m_customNaming = "%nm-%ti";
        QString custom = m_customNaming;
        custom = toolBox::replaceText(custom, "%ar", theSong.artist());
        custom = toolBox::replaceText(custom, "%al", theSong.album());
        custom = toolBox::replaceText(custom, "%ti", theSong.title());
        custom = toolBox::replaceText(custom, "%nm", nnnn);
        name += safePart(toolBox::makeFilenameSafe(custom));
    }
    // A name that comes out empty, such as a song with no title under method 3, falls back to the
    // track number.
    if (name.isEmpty())
        name = nnnn;
    // With no limit of the type's own, the name is cut to what the file system holds.
    return folder + toolBox::fitFilename(toolBox::visibleName(lead + name) + "." + safePart(theSong.getFileType()));
}

// ---- Settings dialog

void clsMP3DeviceType::selectInSettingsList()
{
    // Every matching row is selected in turn with no break, so the last match wins; with no match
    // the selection stays as it was.
    QListWidget* list = frmSettings::get()->lstMP3DeviceTypes;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().compare(m_name, Qt::CaseInsensitive) == 0)
            list->setCurrentRow(i);
}

void clsMP3DeviceType::populateSettingsDialog()
{
    frmSettings* f = frmSettings::get();
    selectInSettingsList();
    f->txtDeviceStat[0]->setText(m_name);
    f->txtDeviceStat[1]->setText(m_rootFolder);
    f->txtDeviceStat[2]->setText(QString::number(m_maxFilenameSize));
    f->txtDeviceStat[3]->setText(m_customNaming);
    f->chkMP3DeviceSubfolders[0]->setChecked(m_createSubFolderForArtist);
    // The album box is usable only while the artist box is set, matching
    // updateSelfFromSettingsForm, which drops the album folder without the artist folder.
    f->chkMP3DeviceSubfolders[1]->setEnabled(m_createSubFolderForArtist);
    f->chkMP3DeviceSubfolders[1]->setChecked(m_createSubFolderForAlbum);
    f->chkMP3DeviceID3[0]->setChecked(m_writeID3v1Tag);
    f->chkMP3DeviceID3[1]->setEnabled(m_writeID3v1Tag);
    // The track number in the ID3 tag needs the v1 tag, so that choice forces the v1 box on and
    // the track box checked and enabled.
    if (m_addTrackNumToID3Tag) {
        f->chkMP3DeviceID3[1]->setChecked(true);
        f->chkMP3DeviceID3[1]->setEnabled(true);
        f->chkMP3DeviceID3[0]->setChecked(true);
    } else {
        f->chkMP3DeviceID3[1]->setChecked(false);
    }
    f->chkMP3DeviceID3[2]->setChecked(m_disableID3v2Tag);
    // A method outside the range leaves the option buttons as they were.
    if (m_fileNamingMethod >= 0 && m_fileNamingMethod < static_cast<int>(f->opnMP3DeviceFileNaming.size()))
        f->opnMP3DeviceFileNaming[static_cast<size_t>(m_fileNamingMethod)]->setChecked(true);
}

void clsMP3DeviceType::updateSelfFromSettingsForm()
{
    frmSettings* f = frmSettings::get();
    m_name = f->txtDeviceStat[0]->text().trimmed();
    // Stored only made device-safe; rootFolder and safeRoot normalise it when a path is built.
    m_rootFolder = toolBox::makeDeviceSafeName(f->txtDeviceStat[1]->text());
    int size = 0;
    // A size that does not fit the field: no limit rather than a wrong one.
    m_maxFilenameSize = sizeFromText(f->txtDeviceStat[2]->text(), size) ? size : 0;
    m_createSubFolderForArtist = false;
    m_createSubFolderForAlbum = false;
    if (f->chkMP3DeviceSubfolders[0]->isChecked()) {
        m_createSubFolderForArtist = true;
        m_createSubFolderForAlbum = f->chkMP3DeviceSubfolders[1]->isChecked();
    }
    // With no option checked the method stays unchanged.
    for (size_t i = 0; i < f->opnMP3DeviceFileNaming.size(); ++i) {
        if (f->opnMP3DeviceFileNaming[i]->isChecked()) {
            m_fileNamingMethod = static_cast<int>(i);
            break;
        }
    }
    m_customNaming = f->txtDeviceStat[3]->text();
    // Only a fully checked box counts, so a partly checked one reads as off.
    m_writeID3v1Tag = f->chkMP3DeviceID3[0]->checkState() == Qt::Checked;
    m_addTrackNumToID3Tag = f->chkMP3DeviceID3[1]->checkState() == Qt::Checked;
    m_disableID3v2Tag = f->chkMP3DeviceID3[2]->checkState() == Qt::Checked;

    // A name already in the list returns at once without being selected again; a new one is added
    // and then selected.
    QListWidget* list = f->lstMP3DeviceTypes;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().compare(m_name, Qt::CaseInsensitive) == 0)
            return;
    list->addItem(m_name);
    selectInSettingsList();
}

// ---- The device types file

void clsMP3DeviceType::saveSelf(textOut& f) const
{
    // The block is an opening tag, indented key:value lines, and a closing tag. The unread lines
    // come last, so keys this code does not know survive a load and save.
    f.writeLine(u"<device type>");
    f.writeLine(QString("  name:" + m_name));
    f.writeLine(QString("  root:" + m_rootFolder));
    f.writeLine(QString("  subFolderForArtist:" + boolText(m_createSubFolderForArtist)));
    f.writeLine(QString("  subFolderForAlbum:" + boolText(m_createSubFolderForAlbum)));
    f.writeLine(QString("  maxFilenameSize:" + QString::number(m_maxFilenameSize)));
    f.writeLine(QString("  fileNamingMethod:" + QString::number(m_fileNamingMethod)));
    f.writeLine(QString("  customNaming:" + m_customNaming));
    f.writeLine(QString("  addTrackNumToID3Tag:" + boolText(m_addTrackNumToID3Tag)));
    f.writeLine(QString("  writeID3v1Tag:" + boolText(m_writeID3v1Tag)));
    f.writeLine(QString("  disableID3v2Tag:" + boolText(m_disableID3v2Tag)));
    for (const QString& line : m_unread)
        f.writeLine(QString("  " + line));
    f.writeLine(u"</device type>");
}

bool clsMP3DeviceType::loadSelf(textIn& f)
{
    // Reads the block's lines until the closing tag or the end of the file and returns false. It
    // returns true when a line opening another tag comes first; that line has already been read by
    // then.
    while (!f.atEnd()) {
        const QString line = f.readLine().trimmed();
        if (line.startsWith('<') && !line.startsWith("</"))
            return true;
        const qsizetype colon = line.indexOf(':');
        if (colon >= 0) {
            // Keys match in any case. The value is everything after the first colon, so
            // "root:E:\x" gives the value "E:\x".
            const QString key = line.left(colon).toLower();
            const QString value = line.mid(colon + 1);
            if (key == "name") {
                // The name is cut to 50 characters. "standard" or "ipod shuffle" in any case is
                // loaded with a leading underscore, so it never equals those names.
                QString n = value.left(50);
                if (n.toLower() == "standard")
                    n = "_Standard";
                else if (n.toLower() == "ipod shuffle")
                    n = "_iPod Shuffle";
                m_name = n;
            } else if (key == "root") {
                m_rootFolder = value;
            } else if (key == "customnaming") {
                m_customNaming = value;
            } else if (key == "subfolderforartist") {
                m_createSubFolderForArtist = value.toLower() == "true";
            } else if (key == "subfolderforalbum") {
                m_createSubFolderForAlbum = value.toLower() == "true";
            } else if (key == "addtracknumtoid3tag") {
                m_addTrackNumToID3Tag = value.toLower() == "true";
            } else if (key == "writeid3v1tag") {
                m_writeID3v1Tag = value.toLower() == "true";
            } else if (key == "disableid3v2tag") {
                m_disableID3v2Tag = value.toLower() == "true";
            } else if (key == "maxfilenamesize") {
                int size = 0;
                if (sizeFromText(value, size)) {
                    m_maxFilenameSize = size;
                } else {
                    // Out of the field's range: a size that large or that small means no limit
                    // in practice, so the nearest value the field holds keeps the type usable.
                    m_maxFilenameSize = rt::val(value) > 0 ? 32767 : -32768;
                    mainModule::logError("clsMP3DeviceType.loadSelf",
                                         "maxFilenameSize " + value.trimmed() + " of the device type [" + m_name +
                                             "] is out of range, using " + QString::number(m_maxFilenameSize));
                }
            } else if (key == "filenamingmethod") {
                const double v = rt::val(value);
                // Any value from 0 to 4 is taken and rounded half to even, so 2.5 gives 2 and 3.5
                // gives 4.
                if (v >= 0 && v <= 4)
                    m_fileNamingMethod = static_cast<int>(rt::roundHalfEven(v));
                else {
                    mainModule::logError("clsMP3DeviceType.loadSelf",
                                         "fileNamingMethod " + value.trimmed() + " of the device type [" + m_name +
                                             "] is not one of 0 to 4, keeping " + QString::number(m_fileNamingMethod));
                    // The rejected line is kept, so it is written back as it was.
                    m_unread << line;
                }
            } else if (!line.startsWith("</")) {
                m_unread << line;
            }
        } else if (!line.isEmpty() && !line.startsWith("</")) {
            m_unread << line;
        }
        // The closing tag ends the block, leaving the file at the line after it.
        if (line.startsWith("</"))
            break;
    }
    return false;
}
