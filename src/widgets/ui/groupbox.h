#pragma once
// A titled frame around a group of controls. It looks like the style's own group box but draws
// its frame in code: the style would read a frame picture through the image-format plugins, which
// costs the window's first paint several milliseconds of plugin loading.

#include <QGroupBox>

namespace kv::ui {

class GroupBox : public QGroupBox {
    Q_OBJECT
  public:
    explicit GroupBox(const QString& title, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kv::ui
