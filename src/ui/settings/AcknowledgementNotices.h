#pragma once

#include <QList>
#include <QString>

// A fixed credit of the acknowledgements page: a title (distinct within its
// list), one paragraph and its links in order. English only.
struct NoticeLink {
    QString label;
    QString url;
};

struct Notice {
    QString title;
    QString body;
    QList<NoticeLink> links;
};

// The models this build downloads or ships, and the software it links.
// Built once, at the first use, for the whole process.
const QList<Notice>& modelNotices();
const QList<Notice>& softwareNotices();
