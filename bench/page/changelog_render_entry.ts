// What the changelog benchmark runs inside the interface's page: the whole
// changelog drawn once by ChangelogView, as the what's-new dialog draws it,
// up to the layout of the drawn text.
import { createElement } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { ChangelogView } from '../../ui/src/common/changelog/ChangelogView';
import { changelogText } from '../../ui/src/common/changelog/changelogText';

export function renderOnce(): { ms: number; versions: number } {
  const host = document.createElement('div');
  host.style.width = '480px';
  document.body.appendChild(host);
  const root = createRoot(host);
  const start = performance.now();
  flushSync(() => root.render(createElement(ChangelogView, { markdown: changelogText, className: 'whats-new-changelog' })));
  void host.offsetHeight;
  const ms = performance.now() - start;
  const versions = host.querySelectorAll('h2').length;
  root.unmount();
  host.remove();
  return { ms, versions };
}

