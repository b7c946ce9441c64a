import { ScrollText } from 'lucide-react'
import { formatLogTime } from '../../format'
import type { AppLog } from '../../types'
import { LevelPill } from './LevelPill'
import { capitalize } from './logFilter'
import { cn } from '../../components/cn'

const HEAD = 'px-4 py-3 font-semibold text-slate-500'

function EmptyRow({ nothingFetched }: { nothingFetched: boolean }) {
  return (
    <tr>
      <td colSpan={4} className="py-12 text-center">
        <ScrollText size={32} className="mx-auto text-slate-300 dark:text-slate-600" />
        <div className="mt-3 text-slate-500">No log events recorded.</div>
        <div className="mt-1 text-[10px] text-slate-400">
          {nothingFetched
            ? 'Log events will show up here once sync tasks or downloads start.'
            : 'Try adjusting your search query or filters.'}
        </div>
      </td>
    </tr>
  )
}

export function LogsTable({ rows, nothingFetched }: { rows: readonly AppLog[]; nothingFetched: boolean }) {
  return (
    <div className="overflow-x-auto rounded-xl border border-slate-200 bg-white shadow-sm dark:border-slate-800 dark:bg-[#0e1017]">
      <table className="w-full min-w-[640px] table-fixed text-left text-xs">
        <thead className="bg-slate-50 dark:bg-[#141722]/50">
          <tr>
            <th className={cn(HEAD, 'w-[200px]')}>Timestamp</th>
            <th className={cn(HEAD, 'w-[120px]')}>Category</th>
            <th className={cn(HEAD, 'w-[120px]')}>Level</th>
            <th className={HEAD}>Log Message</th>
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 ? (
            <EmptyRow nothingFetched={nothingFetched} />
          ) : (
            rows.map((log) => (
              <tr
                key={log.id}
                data-testid="log-row"
                className="border-t border-slate-100 align-top dark:border-slate-800/60"
              >
                <td className="px-4 py-2.5 font-mono text-slate-400">{formatLogTime(log.timestamp)}</td>
                <td className="px-4 py-2.5 font-semibold">{capitalize(log.category)}</td>
                <td className="px-4 py-2.5">
                  <LevelPill level={log.level} />
                </td>
                <td className="px-4 py-2.5 break-all text-slate-600 dark:text-slate-300">{log.message}</td>
              </tr>
            ))
          )}
        </tbody>
      </table>
    </div>
  )
}
