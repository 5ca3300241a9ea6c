#pragma once

#include <QUrl>

class AppModeService;
class AutoStartService;
class DocsService;
class LocalizationFacility;
class PhonesService;
class ServiceLocator;
class SettingsService;
class UpdateService;
class UrlOpener;
class WebRemoteService;

// What the header and its popups work with. A missing service turns off what needs it: no
// documentation, no update check (it reports no updates), no start-up section, no language
// change, no store pages, no Phones view, no web remote dialog.
struct HeaderServices {
    DocsService* docs = nullptr;
    UpdateService* updates = nullptr;
    AutoStartService* autoStart = nullptr;
    AppModeService* appMode = nullptr;
    LocalizationFacility* localization = nullptr;
    // The delay before a power action; none: shown as off, nothing stored.
    SettingsService* settings = nullptr;
    UrlOpener* urlOpener = nullptr;
    PhonesService* phones = nullptr;
    WebRemoteService* webRemote = nullptr;
    // Empty: not configured.
    QUrl playStoreUrl;
    QUrl appStoreUrl;
    QUrl downloadPageUrl;

    // From the application's registry (the endpoints file gives the addresses).
    static HeaderServices fromRegistry(ServiceLocator& registry);
};
