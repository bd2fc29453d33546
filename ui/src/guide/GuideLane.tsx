// One row of the guide: the channel cell and its lane of programme blocks (or,
// in the three-column view, the cell with the programme on air and its
// progress). A lane is made again on every scroll step, so it takes all it
// shows from the grid and subscribes to nothing itself.
import { memo, useMemo, useRef, type KeyboardEvent } from 'react';
import type { useTranslation } from 'react-i18next';
import { pickCurrentProgram, type ProgramRow } from '../epg';
import type { ChannelRow } from '../live';
import { ChannelCellContent } from './ChannelCell';
import { drawnBlocks, laneProgrammes } from './gridFocus';
import { useBlocksDrawn } from './laneDeferral';
import { hasCatchup, programProgress, recordingFor, type ActiveRecording, type CatchupRequest } from './programBlock';
import { ProgramBlock, type GuideProgram } from './ProgramBlock';
import { clipOverlaps } from './timeWindow';

const EMPTY_PROGRAMS: readonly ProgramRow[] = [];

export interface LaneProps {
  channel: ChannelRow;
  index: number;
  /** The channel's programmes; null while they are not read. */
  programs: readonly ProgramRow[] | null;
  windowStart: Date;
  windowEnd: Date;
  pixelsPerHour: number;
  visibleHours: number;
  isCurrent: boolean;
  recordings: readonly ActiveRecording[];
  onActivate(channel: ChannelRow): void;
  onCatchup?: (channel: ChannelRow, request: CatchupRequest) => void;
  /** A key on the row's channel cell (programme null) or on one of its blocks. */
  onGridKeyDown(event: KeyboardEvent, index: number, programId: string | null): void;
  /** The cell or a block of the row took the focus (by pointer or by the cursor). */
  onGridFocus(index: number, programId: string | null): void;
  /** This row holds the grid's tab stop: the block of this id when it is drawn, else the channel cell. */
  tabStop?: string | null;
  /** The compact row of the three-column view, with the panel's clock; the lane otherwise. */
  threeColumn: boolean;
  now: number;
  showPlaylistName: boolean;
  sourceNames: ReadonlyMap<string, string>;
  onContextMenu?: (channel: ChannelRow, at: { x: number; y: number }) => void;
  /** A right-click on one of the row's programmes. */
  onProgramContextMenu?: (channel: ChannelRow, program: GuideProgram, at: { x: number; y: number }) => void;
  /** The grid's translation and clock format: a lane is made on every scroll step, so it subscribes to neither itself. */
  t: ReturnType<typeof useTranslation>['t'];
  clockFormat: string;
}

export const GuideLane = memo(function GuideLane(props: LaneProps) {
  const { channel, index, programs, windowStart, windowEnd, pixelsPerHour, visibleHours, recordings, t, clockFormat } = props;
  const catchupHint = t('epg:clickPlayCatchup');
  const catchup = hasCatchup(channel);
  const recordingNow = !props.threeColumn && recordings.some((r) => r.channelId === channel.stream_id && r.isRecording);
  const rowClasses = ['guide-channel-row', props.isCurrent ? 'currently-playing' : '', props.showPlaylistName ? 'has-playlist-name' : '', props.threeColumn ? 'three-column' : '']
    .filter((c) => c !== '')
    .join(' ');
  // Blocks are drawn cut where the next programme starts; the recording marks
  // look at the programme as it was given.
  const ordered = useMemo(() => [...(programs ?? EMPTY_PROGRAMS)].sort((a, b) => (a.start < b.start ? -1 : a.start > b.start ? 1 : 0)), [programs]);
  const cut = useMemo(() => clipOverlaps(ordered), [ordered]);
  const activate = () => props.onActivate(channel);
  const now = props.threeColumn ? props.now : Date.now();
  const onAir = props.threeColumn ? pickCurrentProgram(programs ?? EMPTY_PROGRAMS, now) : null;
  const progress = onAir === null ? 0 : programProgress(onAir, now);
  const { tabStop } = props;
  // The row holding the cursor draws its blocks at once, so the cursor finds the block it moves to.
  const row = useRef<HTMLDivElement | null>(null);
  const blocksDrawn = useBlocksDrawn(row, tabStop !== undefined);
  const blockStop = typeof tabStop === 'string' && !props.threeColumn
    && drawnBlocks(laneProgrammes(cut), { windowStart, windowEnd, pixelsPerHour }).some((b) => b.id === tabStop);
  return (
    <div className={rowClasses} ref={row} onFocus={(event) => props.onGridFocus(index, programIdOf(event.target))}>
      <div
        className={`guide-channel-cell${props.showPlaylistName ? ' has-playlist-name' : ''}${recordingNow ? ' is-recording' : ''}`}
        role="button"
        tabIndex={tabStop !== undefined && !blockStop ? 0 : -1}
        data-stream-id={channel.stream_id}
        data-index={index}
        onClick={activate}
        onKeyDown={(event) => props.onGridKeyDown(event, index, null)}
        onContextMenu={props.onContextMenu && ((event) => {
          event.preventDefault();
          props.onContextMenu!(channel, { x: event.clientX, y: event.clientY });
        })}
      >
        <ChannelCellContent channel={channel} showPlaylistName={props.showPlaylistName} sourceNames={props.sourceNames} t={t}>
          {props.threeColumn && (
            <span className="guide-compact">
              <span className={`guide-compact-title${onAir === null ? ' empty' : ''}`}>{onAir?.title || t('common:noProgramInfo')}</span>
              <span className="guide-compact-track" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(progress)}>
                <span className="guide-compact-fill" style={{ width: `${progress}%` }} />
              </span>
            </span>
          )}
        </ChannelCellContent>
        {recordingNow && !props.threeColumn && <span className="guide-recording-dot" aria-hidden="true" />}
      </div>
      {!props.threeColumn && (
      <div
        className="guide-lane"
        onKeyDown={(event) => {
          const programId = programIdOf(event.target);
          if (programId !== null) props.onGridKeyDown(event, index, programId);
        }}
      >
        {programs === null || !blocksDrawn ? null : programs.length === 0 ? (
          <div className="program-block epg-program-block no-epg" style={{ left: 0, width: pixelsPerHour * visibleHours }}>
            <div className="program-block-title">{t('epg:noEpgData')}</div>
          </div>
        ) : (
          cut.map((program, i) => {
            const marks = recordings.length === 0 ? null : recordingFor(recordings, channel.stream_id, ordered[i]);
            return (
              <ProgramBlock
                key={program.id}
                program={program as GuideProgram}
                windowStart={windowStart}
                windowEnd={windowEnd}
                pixelsPerHour={pixelsPerHour}
                now={now}
                catchupAvailable={catchup}
                isRecording={marks?.isRecording ?? false}
                isScheduled={marks?.isScheduled ?? false}
                onActivate={activate}
                onCatchup={props.onCatchup && ((request) => props.onCatchup!(channel, request))}
                onContextMenu={props.onProgramContextMenu && ((event) => props.onProgramContextMenu!(channel, ordered[i] as GuideProgram, { x: event.clientX, y: event.clientY }))}
                clockFormat={clockFormat}
                catchupHint={catchupHint}
                tabStop={blockStop && program.id === tabStop}
              />
            );
          })
        )}
      </div>
      )}
    </div>
  );
});

/** The programme of the block an event happened in; null outside the blocks. */
function programIdOf(target: EventTarget): string | null {
  return target instanceof Element ? target.closest<HTMLElement>('[data-program-id]')?.dataset.programId ?? null : null;
}
