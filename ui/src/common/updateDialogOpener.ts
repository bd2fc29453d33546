// The shell's update dialog, opened from anywhere (Settings > About's "Check
// for Updates"): the shell registers how it opens while it is mounted.
let opener: (() => void) | null = null;

/** Registers the function that opens the dialog; answers the unregistration. */
export function registerUpdateDialogOpener(open: () => void): () => void {
  opener = open;
  return () => {
    if (opener === open) opener = null;
  };
}

/** Opens the update dialog; nothing when no shell is mounted. */
export function openUpdateDialog(): void {
  opener?.();
}
