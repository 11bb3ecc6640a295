/*
 * Places the brand pane and the folder picker side by side without gaps, with a factory that gives
 * the view a system folder chooser of its own.
 */
#include "app/shell/OnboardingView.h"

#include "app/shell/BrandPane.h"
#include "app/shell/FolderPicker.h"
#include "app/ui/AppFont.h"
#include "app/ui/ReduceMotion.h"
#include "app/ui/SystemFolderChooser.h"

#include <QHBoxLayout>

namespace quarnel
{

OnboardingView::OnboardingView(LocationsModel &model, FolderChooser &chooser, bool reduceMotion, QWidget *parent)
    : QWidget(parent)
    , m_brandPane(new BrandPane(reduceMotion))
    , m_folderPicker(new FolderPicker(model, chooser))
{
    setObjectName(QStringLiteral("onboardingView"));
    setFont(AppFont::body());
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_brandPane);
    // The stretch of 1 sends extra width to the picker rather than the brand pane.
    layout->addWidget(m_folderPicker, 1);
}

OnboardingView *OnboardingView::make(LocationsModel &model)
{
    auto chooser = std::make_unique<SystemFolderChooser>();
    auto *view = new OnboardingView(model, *chooser, ReduceMotion::isOn());
    // The constructor has already taken the chooser by reference; moving the unique_ptr changes
    // the owner but not the object's address, so that reference stays valid.
    view->m_ownChooser = std::move(chooser);
    return view;
}

OnboardingView::~OnboardingView() = default;

} // namespace quarnel
