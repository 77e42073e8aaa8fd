// The installer's two window icons, drawn rather than shipped as files.
#pragma once
#include <QPixmap>

QPixmap InstallIconPicture();
QPixmap UnOrvexIconPicture();
