#pragma once

#include <QUrl>

#include <string>
#include <string_view>

namespace quarnel
{

/// The maker's web pages and the address that receives problem reports.
///
/// Both addresses can be overridden in the application's `QSettings` (organisation and application names set):
/// "siteAddress" holds an http or https URL with a host and no user, query or fragment (a path is kept as the site's
/// base), "supportAddress" a plain mail address (local part of letters, digits and ".", "_", "+", "-"; "@"; a domain
/// of dot-separated labels of letters, digits and "-"). A missing or invalid override gives the default. The settings
/// are read on every call, so a changed override takes effect at once; call from the main thread.
namespace SiteLinks
{

inline constexpr std::string_view defaultSiteAddress = "https://quarnel.app";
inline constexpr std::string_view defaultSupportAddress = "support@quarnel.app";
inline constexpr std::string_view siteAddressKey = "siteAddress";
inline constexpr std::string_view supportAddressKey = "supportAddress";

/// The site's home page: the configured site address as it stands.
QUrl home();

/// The site's "/changelog", "/terms" and "/privacy" pages.
QUrl changelog();

QUrl terms();

QUrl privacy();

/// The mail address for problem reports.
std::string supportAddress();

/// True for an address `supportAddress` accepts as an override.
bool isValidSupportAddress(std::string_view address);

} // namespace SiteLinks

} // namespace quarnel
