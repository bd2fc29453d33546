// The date rail with its calendar: a week step selects the new anchor, a
// day picked far away moves the rail there, and Today shows only off today.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import '../../../i18n/setup';
import { addDays, startOfDay } from './dateRules';
import { DateRail } from './DateRail';
import { GameDatePickerModal } from './GameDatePickerModal';

afterEach(cleanup);

function Schedule() {
  const [date, setDate] = useState(() => startOfDay(new Date()));
  const [open, setOpen] = useState(false);
  return (
    <>
      <DateRail selected={date} onSelect={setDate} onCalendar={() => setOpen(true)} />
      <GameDatePickerModal open={open} selected={date} leagueName="NBA" onSelect={setDate} onClose={() => setOpen(false)} />
    </>
  );
}

const railDates = () => [...document.querySelectorAll('.lt-rail-day .lt-rail-date')].map((cell) => Number(cell.textContent));
const activeDate = () => Number(document.querySelector('.lt-rail-day.active .lt-rail-date')?.textContent);

describe('the date rail', () => {
  it('steps by weeks, picks a far day from the calendar, and returns to today', () => {
    render(<Schedule />);
    const today = startOfDay(new Date());
    expect(railDates()).toEqual([-3, -2, -1, 0, 1, 2, 3].map((d) => addDays(today, d).getDate()));
    expect(screen.queryByRole('button', { name: 'Today' })).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Next week' }));
    expect(activeDate()).toBe(addDays(today, 7).getDate());
    expect(railDates()[3]).toBe(addDays(today, 7).getDate());

    // Tomorrow, chosen in the calendar, lies off the rail a week ahead: the rail moves there.
    fireEvent.click(screen.getByRole('button', { name: 'Pick a date' }));
    fireEvent.click(screen.getByRole('button', { name: 'Tomorrow' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(activeDate()).toBe(addDays(today, 1).getDate());
    expect(railDates()[3]).toBe(addDays(today, 1).getDate());

    fireEvent.click(screen.getByRole('button', { name: 'Today' }));
    expect(activeDate()).toBe(today.getDate());
    expect(railDates()[3]).toBe(today.getDate());
  });
});
