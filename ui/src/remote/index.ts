// The phone remote and the game controllers.
export * from './controller';
