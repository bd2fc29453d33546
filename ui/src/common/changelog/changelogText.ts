// The release history the what's-new dialog and Settings > About show whole.
// It is written in changelog.md; every line of the text ends with CR LF,
// whatever line ends the checkout gave the file.
import source from './changelog.md?raw';

export const changelogText: string = source.replace(/\r?\n/g, '\r\n');
