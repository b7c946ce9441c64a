import { memo, useCallback } from 'react'
import { CircleAlert } from 'lucide-react'
import { useAuthStore } from '../stores'
import type { SetActiveTab } from '../types'

const CONNECT_HINT = 'Please configure your Client ID and Client Secret in the Settings page before connecting.'

export const ConnectionCard = memo(function ConnectionCard({ setActiveTab }: { setActiveTab: SetActiveTab }) {
  const connected = useAuthStore((s) => s.connected)
  const loading = useAuthStore((s) => s.loading)
  const connect = useAuthStore((s) => s.connect)

  // Every failure, whatever its cause, ends on the Settings view once the
  // alert is dismissed.
  const onConnect = useCallback(async () => {
    try {
      await connect()
    } catch (error) {
      window.alert(`Connection failed: ${String(error)}\n\n${CONNECT_HINT}`)
      setActiveTab('settings')
    }
  }, [connect, setActiveTab])

  return (
    <div className="mt-auto border-t border-slate-200 pt-4 dark:border-slate-800">
      <div data-testid="connection-card" className="rounded-xl bg-slate-100/50 p-3.5 dark:bg-slate-800/20">
        {connected ? (
          <>
            <div className="flex items-center gap-2">
              <span className="relative flex size-2.5">
                <span className="absolute inline-flex size-full animate-ping rounded-full bg-emerald-400 opacity-75" />
                <span className="relative inline-flex size-2.5 rounded-full bg-emerald-500" />
              </span>
              <span className="text-xs font-semibold">Connected to Zoom</span>
            </div>
            <p className="mt-1.5 text-[10px] text-slate-400">
              Automatic synchronizations and download updates are active.
            </p>
          </>
        ) : (
          <>
            <div className="flex items-center gap-2">
              <CircleAlert size={14} className="text-amber-500" />
              <span className="text-xs font-semibold">Zoom Offline</span>
            </div>
            <p className="mt-1.5 text-[10px] text-slate-400">
              Connect your Zoom API keys to scan cloud recording logs.
            </p>
            <button
              type="button"
              onClick={onConnect}
              disabled={loading}
              className="mt-3 w-full rounded-lg bg-blue-600 px-3 py-2 text-xs font-semibold text-white transition hover:bg-blue-700 active:scale-95 disabled:opacity-50"
            >
              {loading ? 'Initializing...' : 'Connect Zoom'}
            </button>
          </>
        )}
      </div>
    </div>
  )
})
