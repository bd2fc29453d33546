import { createRoot } from 'react-dom/client';
import { App } from './shell/App';
import { initDatabase } from './data/database';
import './styles.css';

const container = document.getElementById('root');
if (container === null) throw new Error('the entry page has no #root element');

// The first render replaces the boot splash that the entry page shows inside #root.
createRoot(container).render(<App />);
initDatabase().catch((error: unknown) => console.error('[db] opening the library database failed:', error));
