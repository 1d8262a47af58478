// icon-theme-pngs: writes each image of a Windows icon file as a PNG in an
// icon theme's folders, FOLDER/WxH/apps/NAME.png, so that the desktop finds
// the applet's icon at every size the .ico holds. Run at build time:
//   icon-theme-pngs FILE.ico FOLDER NAME
// Errors name the file and end with status 1, so the build fails rather than
// install a theme without the icon.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <cstdio>

namespace {

int Fail(const QString& message) {
  std::fprintf(stderr, "icon-theme-pngs: %s\n", message.toLocal8Bit().constData());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The image-format plugins are found through the application object.
  QCoreApplication application(argc, argv);
  if (argc != 4) return Fail("usage: icon-theme-pngs FILE.ico FOLDER NAME");
  const QString icon = QString::fromLocal8Bit(argv[1]);
  const QString folder = QString::fromLocal8Bit(argv[2]);
  const QString name = QString::fromLocal8Bit(argv[3]);

  QImageReader reader(icon, "ico");
  const int count = reader.imageCount();
  if (count <= 0) return Fail(icon + " holds no icon: " + reader.errorString());
  for (int i = 0; i < count; ++i) {
    if (!reader.jumpToImage(i)) return Fail("cannot reach image " + QString::number(i) + " of " + icon);
    const QImage image = reader.read();
    if (image.isNull())
      return Fail("cannot read image " + QString::number(i) + " of " + icon + ": " + reader.errorString());
    const QString size = QString::number(image.width()) + "x" + QString::number(image.height());
    const QString apps = folder + "/" + size + "/apps";
    if (!QDir().mkpath(apps)) return Fail("cannot make " + apps);
    const QString png = apps + "/" + name + ".png";
    if (!image.save(png, "PNG")) return Fail("cannot write " + png);
  }
  return 0;
}
