// Media downloads: the list and its queue, which the movie pages and addon
// streams start downloads through, the DVR screen's downloads view, the
// title bar's mark and the portal question.
export {
  loadDownloads,
  useDownloadsStore,
  type DownloadRecord,
  type DownloadRequest,
  type DownloadStatus,
} from './downloadsStore';
export { DownloadsTab } from './DownloadsTab';
export { DownloadIndicator } from './DownloadIndicator';
export { StalkerDownloadQuestion } from './StalkerDownloadQuestion';
