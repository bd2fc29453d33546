// Every sheet of the page, in its cascade order: a later sheet's rule wins
// over an earlier one of the same weight. The components import their own
// sheets too, but a sheet lands where it is first imported, and this module is
// imported before any component, so the order is this list's and not the order
// in which the modules happen to load. A new sheet takes its place here (the
// stylesheet test fails on a sheet that is missing). The theme's version
// sheets are loaded by URL (theme/uiVersion.ts) and are not listed.
import './common/common.css';
import './common/changelog/changelog.css';
import './shell/shell.css';
import './live/collections/collections.css';
import './live/managers/managers.css';
import './live/playlistEditor/playlistEditor.css';
import './player/playerChrome.css';
import './player/playerOverlay.css';
import './failover/failover.css';
import './failover/failoverScreens.css';
import './player/overlays/overlays.css';
import './player/subtitles/skipIntro.css';
import './player/tracks/trackModal.css';
import './player/subtitleSearch/subtitleSearch.css';
import './player/quickRecord/quickRecord.css';
import './player/pip/pipMediaBar.css';
import './probe/metadataBadges.css';
import './guide/allPrograms.css';
import './guide/liveTv.css';
import './guide/categoryStrip.css';
import './guide/liveTvResults.css';
import './dvr/recordingIndicator.css';
import './guide/guide.css';
import './guide/channelMenu.css';
import './settings/panel/settingsPanel.css';
import './epg/matchedChannels.css';
import './epg/editor/epgEditor.css';
import './epg/editor/epgMatching.css';
import './sources/editor/sourcesEditor.css';
import './settings/security/security.css';
import './settings/security/securityTab.css';
import './settings/proxy/proxy.css';
import './settings/discord/discordTab.css';
import './settings/debug/debug.css';
import './settings/strem/strem.css';
import './settings/metadata/metadataTab.css';
import './settings/theme/themeTab.css';
import './settings/playback/playbackSettings.css';
import './settings/overlay/channelInfoOverlaySettings.css';
import './settings/livetv/livetv.css';
import './settings/scrobbling/scrobbling.css';
import './settings/subtitles/subtitlesTab.css';
import './settings/jellyfin/jellyfinTab.css';
import './jellyfin/jellyfin.css';
import './settings/panel/languagePicker.css';
import './live/search/advancedSearch.css';
import './watchlist/watchlist.css';
import './shell/titleBar.css';
import './shell/welcome.css';
import './shell/updates/updates.css';
import './shell/widgets/widgets.css';
import './shell/shortcuts/shortcuts.css';
import './settings/shortcuts/shortcutsEditor.css';
import './vod/detail.css';
import './vod/titleActions.css';
import './vod/details/titleDetails.css';
import './vod/metadataEdit.css';
import './vod/mediaCard.css';
import './vod/browse.css';
import './vod/portalSearch.css';
import './vod/categoryManager.css';
import './vod/home.css';
import './dvr/dashboard/dvrDashboard.css';
import './dvr/recorded/recordedRecordings.css';
import './dvr/settings/dvrSettings.css';
import './dvr/scheduling/scheduling.css';
import './downloads/downloads.css';
import './shell/errorBoundary.css';
import './spatial/spatial.css';
import './theme/fonts.css';
import './theme/tokens.css';
