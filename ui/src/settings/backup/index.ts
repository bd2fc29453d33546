// The backup of the user's whole configuration to one JSON file.
export {
  BACKUP_KEYS,
  BACKUP_VERSION,
  UI_LAYOUT_KEYS,
  backupText,
  buildBackupData,
  type BackupDocument,
  type BackupKey,
  type BuildOptions,
} from './backupDocument';
export { SEALED_PREFIX } from './backupSecrets';
export { CANCELLED, backupFileName, exportBackupToFile, writeBackupToPath, type ExportAnswer, type WriteAnswer } from './exportBackup';
export { PROGRAM_SETTINGS, importBackupFromFile, parseBackup, pickBackupText, programImports, restoreBackupText, type ImportAnswer, type ImportOptions } from './importBackup';
export {
  IN_PROGRESS,
  autoBackupFileName,
  chooseBackupFolder,
  getAutoBackupDirectory,
  getLastAutoBackupAt,
  getLastAutoBackupError,
  hasCustomBackupDirectory,
  listBackupFiles,
  openBackupFolder,
  runAutoBackupNow,
  startAutoBackup,
  stopAutoBackup,
} from './autoBackup';
export { sanitizeBackupForRestore, type SanitizedBackup } from './sanitizeBackup';
