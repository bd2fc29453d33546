// Import order is start-up order: the page's sheets in their cascade order,
// the translation instance, then the settings model that reads its language
// and the page logger; the bridge objects and the rest follow in `boot`.
import './styles';
import './i18n/setup';
import './common/settings/useSettingsStore';
import './shell/startLogger';
import { createRoot } from 'react-dom/client';
import { App } from './shell/App';
import { boot } from './shell/boot';

boot({
  render() {
    const container = document.getElementById('root');
    if (container === null) throw new Error('the entry page has no #root element');
    createRoot(container).render(<App />);
  },
});
