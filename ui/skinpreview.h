#pragma once

#include <QJsonObject>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <QWidget>

// A miniature of the installer's main page in the chosen skin's colours and layout. It holds
// what the form feeds it; the drawing itself lives in the paint handler.
class SkinPreview : public QWidget {
public:
    explicit SkinPreview(QWidget *parent = nullptr);
    ~SkinPreview() override;

    void setAppName(const QString &name);
    void setColors(const QJsonObject &colors);
    void setLayoutId(const QString &id);
    void setHomePixmap(const QPixmap &pixmap);

    // The table's colour for key; #888888 when the key is missing or its text is no colour.
    QColor colorFor(const QString &key) const;
    QString appName() const { return name; }
    QString layoutId() const { return layout; }
    QPixmap homePixmap() const { return home; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMap<QString, QString> colors;
    QString name;
    QString layout;
    QPixmap home;
    // The part of the home picture that the banner shows, at the banner's size, and that size:
    // made when the picture or the banner's size changes, not on every paint (the preview is
    // repainted on every key typed into the application name).
    QPixmap shownHome;
    QSize shownHomeBanner;
};
