#pragma once

#include <QWidget>

#include <memory>

namespace quarnel
{

class LocationsModel;
class BrandPane;
class FolderChooser;
class FolderPicker;

/// What the main window shows on a first run, while no scan location exists: the brand pane on the left and the
/// folder picker on the right. Made anew each time the window switches to it, so its state starts afresh.
class OnboardingView : public QWidget
{
    Q_OBJECT

public:
    /// `model` and `chooser` must outlive the view. `reduceMotion`: the brand pane's example does not animate.
    OnboardingView(LocationsModel &model, FolderChooser &chooser, bool reduceMotion, QWidget *parent = nullptr);

    /// The view as the application shows it: the system folder chooser (owned by the view) and the user's
    /// reduce-motion setting.
    static OnboardingView *make(LocationsModel &model);

    ~OnboardingView() override;

    BrandPane *brandPane() const { return m_brandPane; }

    FolderPicker *folderPicker() const { return m_folderPicker; }

private:
    std::unique_ptr<FolderChooser> m_ownChooser;
    BrandPane *m_brandPane;
    FolderPicker *m_folderPicker;
};

} // namespace quarnel
