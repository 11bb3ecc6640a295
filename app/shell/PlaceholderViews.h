#pragma once

class QWidget;

namespace quarnel
{

class AppModel;

/// What the main window shows until the main view exists: a plain statement of what is missing, so
/// nothing pretends to work. The shell replaces these factories as the real views land.
namespace PlaceholderViews
{

/// Shown while scan locations exist.
QWidget *makeMainView(AppModel &model);

} // namespace PlaceholderViews

} // namespace quarnel
