// Import order is start-up order: the translation instance first, then the
// settings model that reads its language, the page logger and the bridge
// objects (which start on import); the rest follows in `boot`.
import './i18n/setup';
import './settings/useSettingsStore';
import './shell/startLogger';
import './bridge/polyfills';
import { createRoot } from 'react-dom/client';
import { App } from './shell/App';
import { boot } from './shell/boot';
import './styles.css';

void boot({
  render() {
    const container = document.getElementById('root');
    if (container === null) throw new Error('the entry page has no #root element');
    createRoot(container).render(<App />);
  },
});
