import { memo } from 'react'
import { motion } from 'motion/react'
import { CloudDownload, Info, LayoutDashboard, ScrollText, Settings, Video, type LucideIcon } from 'lucide-react'
import { useDownloadsStore } from '../stores'
import type { SetActiveTab, TabId } from '../types'
import { cn } from './cn'

const ITEMS: readonly { id: TabId; label: string; icon: LucideIcon }[] = [
  { id: 'dashboard', label: 'Dashboard', icon: LayoutDashboard },
  { id: 'recordings', label: 'Recordings', icon: Video },
  { id: 'downloads', label: 'Downloads', icon: CloudDownload },
  { id: 'settings', label: 'Settings', icon: Settings },
  { id: 'logs', label: 'App Logs', icon: ScrollText },
  { id: 'about', label: 'About', icon: Info },
]

// Reads only the number of jobs, so progress events that keep the count
// leave the navigation alone.
function DownloadsBadge() {
  const count = useDownloadsStore((s) => s.activeJobs.size)
  if (count <= 0) return null
  return (
    <span
      data-testid="downloads-badge"
      className="ml-auto flex h-5 min-w-5 items-center justify-center rounded-full bg-blue-600 px-1.5 text-[10px] font-semibold text-white"
    >
      {count}
    </span>
  )
}

interface NavigationProps {
  activeTab: TabId
  setActiveTab: SetActiveTab
}

export const Navigation = memo(function Navigation({ activeTab, setActiveTab }: NavigationProps) {
  return (
    <nav className="flex flex-col gap-1">
      {ITEMS.map(({ id, label, icon: Icon }) => {
        const active = id === activeTab
        return (
          <button
            key={id}
            type="button"
            data-tab={id}
            aria-current={active ? 'page' : undefined}
            onClick={() => setActiveTab(id)}
            className={cn(
              'relative flex w-full items-center gap-3 rounded-lg px-3 py-2.5 text-sm font-medium transition-colors active:scale-95',
              active
                ? 'bg-blue-50 text-blue-600 dark:bg-blue-500/10 dark:text-blue-400'
                : 'text-slate-500 hover:bg-slate-100 hover:text-slate-800 dark:text-slate-400 dark:hover:bg-slate-800/40 dark:hover:text-slate-200',
            )}
          >
            {active && (
              <motion.span
                layoutId="nav-indicator"
                className="absolute inset-y-1.5 left-0 w-1 rounded-r-full bg-blue-600 dark:bg-blue-500"
                transition={{ duration: 0.45, ease: [0.4, 0, 0.1, 1] }}
              />
            )}
            <Icon
              size={18}
              className={active ? 'text-blue-500 dark:text-blue-400' : 'text-slate-400 dark:text-slate-500'}
            />
            <span>{label}</span>
            {id === 'downloads' && <DownloadsBadge />}
          </button>
        )
      })}
    </nav>
  )
})
