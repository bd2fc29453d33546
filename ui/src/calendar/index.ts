// The TV Calendar view, for the shell.
export { TvCalendarPage, type TvCalendarPageProps } from './TvCalendarPage';
