// A side-effect import of the entry script, placed before the bridge objects
// so that their start can already log.
import { startPageLogger } from '../common/logger';

startPageLogger();
