#pragma once
#include "support/fixture.h"
#include "core/frmSettings.h"
#include "core/toolBox.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "platform/shell.h"
#include "podcasts/frmRSSDownload.h"
#include "podcasts/frmRSSFeedDetails.h"
#include "podcasts/frmRSSFileDownload.h"
#include "platform/Winsock.h"
#include "podcasts/rssMan.h"
#include <QCheckBox>
#include <QLineEdit>

// The podcast tests: an empty RSS list, the music types mp3, ogg and wav known, no status fade,
// and nothing handed to the desktop (what would have been opened is kept in `opened`).
class PodcastTest : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        rssMan::reset();
        listman::reset();
        toolBox::clearFileTypes();
        toolBox::saveFileType(1, "mp3");
        toolBox::saveFileType(2, "ogg");
        toolBox::saveFileType(3, "wav");
        toolBox::reloadFileTypes();
        frmSettings::get()->chkNoDissolve->setChecked(true);
        frmSettings::get()->opnDebugLog[0]->setChecked(true); // log everything
        frmSettings::get()->chkConfirmMove->setChecked(false);
        frmSettings::get()->opnSongPlayer[0]->setChecked(true);
        opened.clear();
        shell::setOpener([this](const QString& target) {
            opened << target;
            return true;
        });
    }
    void TearDown() override
    {
        shell::setOpener({});
        Winsock::setExtraAuthorities({});
        frmRSSFeedDetails::unload();
        frmRSSDownload::unload();
        frmRSSFileDownload::unload();
        rssMan::reset();
        listman::reset();
        VqTest::TearDown();
    }
    // Parses a reply whose lines end in CR LF.
    static void parse(const QStringList& lines) { rssMan::parseFeedData(lines.join("\r\n") + "\r\n"); }
    // An RSS item of one enclosure.
    static QStringList itemLines(const QString& title, const QString& url, const QString& author = "Ann")
    {
        return {"<item>", "<author>" + author + "</author>", "<title>" + title + "</title>",
                "<pubDate>Mon, 1 Jun 2009</pubDate>", "<enclosure url=\"" + url + "\" length=\"100\" type=\"audio/mpeg\"/>",
                "</item>"};
    }
    static QString status() { return frmMain::get()->lbStatus->text(); }
    // An episode's bytes: a tag's head (what a download is told by), then `rest`.
    static QByteArray episodeOf(const QByteArray& rest)
    {
        return QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10) + rest;
    }
    QString debugLog() const { return QString::fromUtf8(readFile(home() + "/debug.log")); }
    QStringList opened;
};
